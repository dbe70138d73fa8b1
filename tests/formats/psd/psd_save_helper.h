#pragma once
// Saving through the PSD format once its options are bound: conversion, the file opened for
// writing, Save on it; and a layered document saved whole with its composite.
#include "document/data/DocumentData.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/psd/FileFormatPSD.h"

#include <QFile>

namespace psdtest {

inline bool saveBound(Orvex::Document::FileFormat::FileFormatPSD& format,
                      const Orvex::Document::FileFormat::SaveOptionsPtr& options, const QString& path)
{
    format.ConvertForSave(options);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    options->device = &file;
    const bool ok = format.Save(options, nullptr);
    options->device = nullptr;
    return ok;
}

// The document's layers, alpha and profile, plus extra features (Feature::Paths turns the
// document's paths on), under the program name given.
inline bool saveLayered(Orvex::Document::FileFormat::FileFormatPSD& format,
                        const Orvex::Document::DocumentData::ptr_t& doc, const QString& path, int extra,
                        const QString& program)
{
    using namespace Orvex::Document::FileFormat;
    Orvex::DataStorage::PixelPlane composite;
    if (!Orvex::Document::Detail::CompositeDocument(*doc, composite, nullptr))
        return false;
    composite.setProfile(doc->GetColorInfo());
    const int used = Feature::Transparency | Feature::Layers | Feature::Profile | extra;
    SaveOptionsPtr options = format.CreateSaveOptions(ColorModelOfChannels(doc->GetChannelSet() & 0x1FFEu),
                                                      doc->GetSampleType(), doc->GetSize(), used, 0, program);
    options->SetUseAlpha(true);
    options->SetUseLayers(true);
    options->SetUseProfile(true);
    if (extra & Feature::Paths)
        options->SetUseDocPaths(true);
    DocumentList list;
    list.entries.push_back({doc, QString()});
    format.SetSaveDocument(options, list, composite);
    return saveBound(format, options, path);
}

}  // namespace psdtest
