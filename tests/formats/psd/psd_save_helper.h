#pragma once
// Saving through the PSD format once its options are bound: conversion, the file opened for
// writing, Save on it.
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

}  // namespace psdtest
