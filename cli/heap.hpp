// How the command's process uses memory.
#pragma once

#include <cstddef>

namespace kvt::cli {

// Sets up the allocator for one run over `input_bytes` of sources, before
// they are read, so that their texts are in the prepared range too. A run
// builds its working set (texts, trees, facts, findings) once and keeps most
// of it to the end, so much of its cost is in first touching each page: the
// kernel faults and zeroes every 4 KB page separately, which took about a
// third of the time on a large manuscript. The heap is therefore extended
// once, by about what the run will need; that range is asked to be backed by
// huge pages, and nothing is given back to the system before exit. Helper
// threads keep arenas of their own, so that allocation does not serialise
// them on a machine with many cores. Does nothing where the allocator or
// kernel lacks these controls.
void prepare_heap(std::size_t input_bytes);

// The same for a helper thread's own arena, called on that thread before it
// takes any work, after prepare_heap.
void prepare_helper_heap(std::size_t input_bytes);

}  // namespace kvt::cli
