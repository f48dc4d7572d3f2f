// What could not be made for want of memory where no processor is at hand to say it (an embedded
// image that does not fit): noted without allocating, and said by the product (its log and the
// editor's banner) when it next looks.
#pragma once

namespace vantrel
{
// Notes what was left out; `what` must outlive the process (a string literal). A newer note
// replaces one not taken yet.
void noteShortOfMemory (const char* what) noexcept;
// The note not taken yet (once), or null.
const char* takeShortOfMemoryNote() noexcept;
} // namespace vantrel
