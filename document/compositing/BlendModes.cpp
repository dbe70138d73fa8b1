/*
 * Expands the mode table into entries once and answers lookups by id; names and hints go through
 * FindBlendMode and are then translated.
 */
#include "document/compositing/BlendModes.h"

#include <QCoreApplication>

namespace Orvex::Document {

namespace {

const char* const kContext = "Combiners";

} // namespace

// A stem X yields the id ModeX and the key "X_HINT". The two macros differ in how a row names its
// combine function.
#define ORVEX_OWN_ENTRY_(m, code, stem, name, box, fn, hint)                                                         \
    {Mode##stem, name, #stem "_HINT", ORVEX_CMBFN_##fn(stem), hint, box},
#define ORVEX_SEP_ENTRY_(m, code, stem, name, box, kernelStem, cls, scalarFn, simdFn, lab, ink, dual, hint)           \
    {Mode##stem, name, #stem "_HINT", CmbFn_##stem, hint, box},

const std::vector<BlendModeEntry>& BlendModeTable()
{
    // Built on the first call and never changed, so pointers to its entries stay valid.
    static const std::vector<BlendModeEntry> table = {
        ORVEX_BLEND_MODE_TABLE(ORVEX_OWN_ENTRY_, ORVEX_SEP_ENTRY_, _)};
    return table;
}

#undef ORVEX_OWN_ENTRY_
#undef ORVEX_SEP_ENTRY_

const BlendModeEntry* FindBlendMode(int id)
{
    for (const BlendModeEntry& e : BlendModeTable())
        if (e.id == id)
            return &e;
    return nullptr;
}

QString BlendModeName(int id)
{
    const BlendModeEntry* e = FindBlendMode(id);
    return e ? QCoreApplication::translate(kContext, e->name) : QString();
}

QString BlendModeHint(int id)
{
    const BlendModeEntry* e = FindBlendMode(id);
    if (!e)
        return QString();
    const QString translated = QCoreApplication::translate(kContext, e->hintKey);
    // translate returns the key itself when no translation exists, so equality selects the English
    // fallback.
    if (translated != QLatin1String(e->hintKey))
        return translated;
    return QStringLiteral("<FONT COLOR=\"#18115A\"><b>") + QString::fromLatin1(e->name) +
           QStringLiteral("</b></FONT><br><br>") + QString::fromUtf8(e->description);
}

} // namespace Orvex::Document
