#pragma once

// Live heap bytes of the whole process and their highest mark since the last resetPeak().
class MemoryCounter {
public:
    static long long liveBytes();
    static void resetPeak();
    static long long peakBytes();
};
