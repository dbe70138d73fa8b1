#pragma once
// The "TySh" type-tool data of a text layer: the transform, the "TxLr" text descriptor with its
// text-engine data (paragraphs, style runs, fonts by PostScript name) and the "warp" descriptor,
// so that other editors can edit the text again. Runs on the saving thread.

#include "document/layers/TextLayer.h"
#include "formats/psd/detail/PsdDescriptorWriter.h"
#include "formats/psd/detail/PsdWriteRecord.h"

#include <QFont>

namespace Orvex {
namespace Document {
namespace FileFormat {

// The block's data (after its length) into record.typeTool.
void BuildTypeToolTree(PsdWriteRecord& record, const TextLayer::sDataHolder& holder);
inline void FillTypeToolData(PsdWriteRecord& record, const TextLayer::sDataHolder& holder)
{
    BuildTypeToolTree(record, holder);
}

// The block's data appended to out: version 1, the 2x3 transform (xx, xy, yx, yy, tx, ty), text
// version 50 and descriptor version 16 before the text descriptor, warp version 1 and 16 before
// the warp descriptor (either left out when null), the text bounds as four floats, and a pad
// byte to an even size. Returns the bytes appended.
qint64 WriteTypeToolBlock(QByteArray& out, const double (&transform)[6], const PsdDescriptor* text,
                          const PsdDescriptor* warp, const double (&bounds)[4]);
inline qint64 TypeToolBlockWriter(QByteArray& out, const double (&transform)[6], const PsdDescriptor* text,
                                  const PsdDescriptor* warp, const double (&bounds)[4])
{
    return WriteTypeToolBlock(out, transform, text, warp, bounds);
}

// The PostScript name of the installed face of a font (its naming table's Windows record, name
// id 6) and, with flags, which styles the face lacks: bit 0 italic, bit 1 bold. False when the
// face has no such name.
bool FontToPostScriptName(const QFont& font, QString& name, int* flags = nullptr);

// The line-breaking sets of the text-engine data ("PhotoshopKinsokuHard" and "...Soft"): the
// characters a line may not start or end with, those kept together and those left hanging.
QString KinsokuHardNoStart();
QString KinsokuHardNoEnd();
QString KinsokuSoftNoStart();
QString KinsokuSoftNoEnd();
QString KinsokuKeep();
QString KinsokuHanging();

// The word of a text warp style ("warpArc" ... "warpTwist", "warpNone" for others).
QByteArray WarpStyleToDescriptorName(int style);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
