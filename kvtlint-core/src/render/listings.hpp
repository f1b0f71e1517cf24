// The listings of `kvt-lint rules` and `kvt-lint coverage`: the rule
// catalogue and the guide provisions, as a boxed table or as JSON.
#pragma once

#include <string>

namespace kvt::listings {

std::string coverage_report(bool json);
std::string rules_report(bool json);

}  // namespace kvt::listings
