/*
 * Keys a hash by case-folded names, so lookup and filing agree on which names are equal and the
 * first position filed for a name wins.
 */
#include "document/metadata/FoldedNameIndex.h"

namespace Orvex::Document {

unsigned char FoldedNameIndex::FoldByte(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    // The offset of 32 holds here too: 0xC9 becomes 0xE9. 0xDF lies just past the range and stays.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    return c;
}

QByteArray FoldedNameIndex::Fold(const QByteArray& name)
{
    QByteArray folded(name.size(), Qt::Uninitialized);
    for (int i = 0; i < name.size(); ++i)
        folded[i] = char(FoldByte(static_cast<unsigned char>(name[i])));
    return folded;
}

int FoldedNameIndex::find(const QByteArray& name) const
{
    const auto it = positions_.constFind(Fold(name));
    return it == positions_.constEnd() ? -1 : it.value();
}

void FoldedNameIndex::add(const QByteArray& name, int position)
{
    const QByteArray key = Fold(name);
    if (!positions_.contains(key))
        positions_.insert(key, position);
}

} // namespace Orvex::Document
