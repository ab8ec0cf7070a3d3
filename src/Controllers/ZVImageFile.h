#pragma once
#include <string>

// Whether a file holds an image the window can show (PNG, JPEG, GIF, TIFF or BMP, told by its
// signature), so a broken logo can be refused before it reaches the view.
namespace ZVImageFile {

bool isLoadableImage(const std::string& path);

}  // namespace ZVImageFile
