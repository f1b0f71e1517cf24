// What every fix must respect, whichever rule offers it: it inserts only
// macros the submission has (the journal class's and natbib's exist only in a
// paper written for the class, or one that defines them), no tie into R
// Markdown prose (pandoc prints it as a tilde), and no markup into
// \hypersetup (PDF metadata is plain text). A fix that would break one of
// these is taken off its finding, which stays.
#pragma once

#include <vector>

#include "analysis/submission_facts.hpp"
#include "report/report.hpp"

namespace kvt {

// `fix`, applied to the text of `document`, keeps the manuscript sound.
bool fix_fits_document(const Fix& fix, const TexDocument& document,
                       const SubmissionFacts& submission);

// Removes every fix for which fix_fits_document fails; positions are those of
// the text the rules read (before any move into an .Rnw or .Rmd file).
void drop_unfit_fixes(std::vector<Violation>& findings, const TexDocument& document,
                      const SubmissionFacts& submission);

}  // namespace kvt
