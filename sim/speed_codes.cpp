/*
 * Turns a speed code into bps with a fixed switch; codes 3 and 5, negatives and anything above 9
 * all give 0.
 */
#include "speed_codes.h"

namespace sim {

std::uint32_t speed_of_code(int code) {
    switch (code) {
        case 0:
            return 115200;
        case 1:
            return 57600;
        case 2:
            return 38400;
        case 4:
            return 19200;
        case 6:
            return 9600;
        case 7:
            return 4800;
        case 8:
            return 2400;
        case 9:
            return 1200;
        default:
            return 0;
    }
}

}  // namespace sim
