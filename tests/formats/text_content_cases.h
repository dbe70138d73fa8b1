#pragma once
// Texts that a save must give back character for character: astral characters, combining marks,
// tabs, paragraph and line ends (an empty last paragraph too), right-to-left runs, markup
// characters, one character, thousands of lines and one long line. Each is split into two style
// runs at a UTF-16 position that lies between whole characters.
#include <QString>

#include <vector>

namespace formattest {

struct TextContentCase
{
    const char* what;
    QString text;
    int split;  // UTF-16 position where the second style run starts
};

inline std::vector<TextContentCase> textContentCases()
{
    return {
        {"ascii", QStringLiteral("Plain words"), 6},
        {"astral", QString::fromUtf8("A\xF0\x9F\x98\x80 B \xF0\x9D\x84\x9E end"), 3},
        {"marks", QString::fromUtf8("e\xCC\x81t\xC3\xA9 ok"), 2},
        {"tabs and spaces", QStringLiteral("left\tright  two"), 5},
        {"paragraphs", QStringLiteral("One\nTwo\n\nFour"), 5},
        {"line separator", QStringLiteral("One") + QChar(0x2028) + QStringLiteral("Two"), 4},
        {"right to left", QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc"), 3},
        {"markup characters", QStringLiteral("a<b>&amp;c"), 4},
        // code units holding the bytes 0x28, 0x29 and 0x5C: U+5C71, U+5C0F, U+4E5C, U+2934, U+2928
        {"code units with bracket bytes", QString::fromUtf8("\xE5\xB1\xB1\xE5\xB0\x8F (\xE4\xB9\x9C) \\ \xE2\xA4\xB4\xE2\xA4\xA8"), 3},
        {"one character", QStringLiteral("x"), 0},
        {"empty paragraphs", QStringLiteral("\n\n"), 1},
        {"ending in a line end", QStringLiteral("last\n"), 2},
        {"thousands of lines", QStringLiteral("line\n").repeated(3000), 2500},
        {"one long line", QStringLiteral("word ").repeated(4000), 9000},
    };
}

}  // namespace formattest
