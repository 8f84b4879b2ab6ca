#pragma once

// The visitor categories: each with the code the service gives its fees and the QR payload's
// "nationality" member carries, and the name the screens, the tickets and the gate show. The one
// list the counter, the gate, the reference service and the benchmarks read; the demo data is
// checked against it.

#include <array>
#include <string_view>

namespace wire {

struct VisitorCategory
{
    int code;
    std::string_view name;
};

inline constexpr std::array<VisitorCategory, 4> kVisitorCategories { {
    { 101, "Indian" },
    { 102, "Foreigner" },
    { 103, "SAARC" },
    { 104, "BIMSTEC" },
} };

// The category of a code written as the service writes it ("102"); the first one (Indian) for
// any other text.
constexpr const VisitorCategory &visitorCategoryOfCode(std::string_view code)
{
    for (const VisitorCategory &category : kVisitorCategories) {
        const char written[]
            = { char('0' + category.code / 100), char('0' + category.code / 10 % 10),
                char('0' + category.code % 10) };
        if (code == std::string_view(written, 3))
            return category;
    }
    return kVisitorCategories.front();
}

// True for the name of a category, exactly as written.
constexpr bool isVisitorCategoryName(std::string_view name)
{
    for (const VisitorCategory &category : kVisitorCategories)
        if (category.name == name)
            return true;
    return false;
}

} // namespace wire
