#pragma once
// FormatEntry: how a format joins the manager: its group, its factory and its save-options page.
// Each format folder defines one entry function, FormatEntry <Name>FormatEntry(), in its UI target
// (the page is a widget); formats/manager/FormatList.cpp lists the entry functions.

#include "formats/framework/FileFormatBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

struct FormatEntry
{
    // The groups of the manager's registration switches, in their order.
    enum Group { Raster, Native, Psd, Raw, Hdr, Svg, Odi, Pdf };
    Group group;
    FileFormatBase* (*make)();
    SaveOptionsPage page;
};

// The factory of an entry.
template <class Format>
FileFormatBase* NewFormat()
{
    return new Format();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
