#pragma once

#include <cstdint>

// Mix-in giving every object a process-wide identifier. Each construction, copy construction
// included, takes the next value of one atomic counter (the first object gets 1), so no two
// objects of a run share a tag and a copy never has its original's tag. Assignment keeps the
// target's own tag: the tag names the object, not its value. Thread-safe.

namespace Orvex {

struct Tagged
{
    Tagged() noexcept;
    Tagged(const Tagged&) noexcept;
    Tagged& operator=(const Tagged&) noexcept { return *this; }
    ~Tagged() = default;

    int32_t tag() const noexcept { return m_tag; }

    // The tag handed out most recently (0 before the first).
    static int32_t lastTag() noexcept;

private:
    int32_t m_tag;
};

} // namespace Orvex
