// The keys a manuscript cites. A citation's keys are in its mandatory
// argument: the last brace group among its arguments, or, for a citation
// macro written without an argument specification, the brace group right
// after it; never an optional [...] note such as \citep[see][p. 2]{Key}.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/document_facts.hpp"
#include "analysis/submission_facts.hpp"
#include "intake/tex/node.hpp"
#include "intake/tex/walk.hpp"

namespace kvt {

// A visitor for visit_seq / iter_with_parent_visit: adds the keys of `node`
// when it is a citation macro (the CITE_MACROS list).
void collect_cited_keys(CitedKeys& cited, SlotView slots, std::size_t index, const Node& node);
// Adds the keys of every citation macro of a document, from its facts.
void add_cited_keys(CitedKeys& cited, const DocumentFacts& facts);
// The keys cited anywhere in `nodes`.
CitedKeys cited_keys(const NodeList& nodes);

}  // namespace kvt
