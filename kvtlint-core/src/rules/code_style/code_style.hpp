// Code style and code width rules: comments, quoting and spacing in code
// listings and \code{}, and the width of listing lines.
#pragma once

#include "rules/rule.hpp"

namespace kvt {

RuleTable code_style_rules();

}  // namespace kvt
