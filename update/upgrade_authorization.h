#pragma once
// The package's compatibility table ("updateauth.txt"): product by product,
// the package versions that may be installed. One line per record:
//   product#v#a|b#c|
// v alone, a to b, or c and higher; '#' runs (and CR, LF) separate tokens,
// and a line that starts with '#' is a comment.

#include <string>
#include <vector>

#include "update/firmware_version.h"

struct upgrade_authorization_type {
    struct upgrade_authorization_interval {
        firmware_version lower_bound;
        firmware_version upper_bound;
    };
    std::string product_name;  // compared byte for byte with the controller's
    std::vector<upgrade_authorization_interval> intervals;
};

// The upper bound of an interval left open ("a|").
inline constexpr firmware_version open_upper_bound{65535, 65535, 65535};

// The table read from the package at start-up, in file order.
extern std::vector<upgrade_authorization_type> upgrade_authorization_table;

// Replaces the table by the named entry's records; false (table empty) when
// the entry cannot be opened.
bool load_upgrade_authorization(const std::string& package_path, const std::string& entry_name);

// Whether the package may be installed on the product: always when it is not
// newer than the installed firmware, else when one of the product's intervals
// holds it. A product that no record names never passes.
bool check_upgrade_authorization(const std::string& product_name, const firmware_version& installed,
                                 const firmware_version& package);
