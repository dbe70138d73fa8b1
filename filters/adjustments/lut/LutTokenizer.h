#pragma once
// Words of one line of a LUT file: runs of ASCII letters, digits and "+-._", or a double-quoted
// run to the next quote (or the line's end) with both quotes; every other byte separates words.

#include <QByteArray>

namespace Orvex::Document {

class LUTTokenizer
{
public:
    explicit LUTTokenizer(const QByteArray& line) : line_(line) {}

    // Skips separators and collects one word; empty at the end of the line.
    QByteArray next();
    // The current word becomes the next word.
    void skip() { word_ = next(); }
    const QByteArray& word() const { return word_; }
    // The current word as a base-10 int32 or a C-notation number; on success the next word
    // becomes current, on failure the current word stays.
    bool readInt(int& out);
    bool readDouble(double& out);

private:
    QByteArray line_;
    int pos_ = 0;
    QByteArray word_;
};

} // namespace Orvex::Document
