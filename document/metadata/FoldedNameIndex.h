#pragma once
// Positions of the names of a list whose names compare case-insensitively over Latin-1: a
// metadata section of many thousand entries (a file's comments are one entry each) is looked up
// by hash instead of being scanned for every entry that is added.

#include <QByteArray>
#include <QHash>

namespace Orvex::Document {

class FoldedNameIndex
{
public:
    // Latin-1 case folding of one byte (letters of both halves; 0xD7 and 0xF7 are no letters).
    static unsigned char FoldByte(unsigned char c);
    static QByteArray Fold(const QByteArray& name);

    // The position of the first name that folds alike, -1 when none.
    int find(const QByteArray& name) const;
    // Files `name` at `position` unless a name that folds alike is already filed.
    void add(const QByteArray& name, int position);
    void clear() { positions_.clear(); }

    // Files the names of the list again after positions moved; nameOf(i) is the i-th name.
    template <class NameOf>
    void rebuild(int count, NameOf nameOf)
    {
        clear();
        for (int i = 0; i < count; ++i)
            add(nameOf(i), i);
    }

private:
    QHash<QByteArray, int> positions_;
};

} // namespace Orvex::Document
