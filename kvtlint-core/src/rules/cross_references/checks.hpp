// The cross-reference rules' functions, for the registry table and the tests;
// the engine knows the family through cross_references.hpp alone.
//
// Figures, tables, equations and listings are numbered by LaTeX and referred
// to through \ref{} with the noun spelled out and tied to the reference
// (Figure~\ref{fig:a}, Equation~\ref{eq:b}); every numbered object carries a
// label that the text references, possibly from another file of the run.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "rules/rule.hpp"

namespace kvt {

std::vector<Violation> check_xref_001(const TexInput& input);
std::vector<Violation> check_xref_002(const TexInput& input);
std::vector<Violation> check_xref_003(const TexInput& input);
std::vector<Violation> check_xref_004(const SubmissionInput& input);
std::vector<Violation> check_xref_005(const SubmissionInput& input);
std::vector<Violation> check_xref_006(const TexInput& input);
std::vector<Violation> check_xref_007(const TexInput& input);

}  // namespace kvt
