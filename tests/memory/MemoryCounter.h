#pragma once

// Live heap bytes of the whole process and their highest mark since the last resetPeak().
class MemoryCounter {
public:
    static long long liveBytes();
    static void resetPeak();
    static long long peakBytes();

    // Counting is on from the start. Timing runs switch it off, since counting costs every
    // allocation some time; the figures are then right only for what a counted stretch both
    // allocates and frees.
    static void setCounting(bool on);
};
