#include "document/compositing/BlendModes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QVariant>

namespace Orvex::Document {

namespace {

const char* const kContext = "Combiners";

void addModeItem(QComboBox* box, int id)
{
    box->addItem(BlendModeName(id), id);
    box->setItemData(box->count() - 1, BlendModeHint(id), Qt::UserRole + 1);
}

void insertModeItem(QComboBox* box, int index, int id)
{
    box->insertItem(index, BlendModeName(id), id);
    box->setItemData(index, BlendModeHint(id), Qt::UserRole + 1);
}

int findModeItem(const QComboBox* box, int id)
{
    for (int i = 0; i < box->count(); ++i) {
        const QVariant v = box->itemData(i, Qt::UserRole);
        if (v.isValid() && v.toInt() == id)
            return i;
    }
    return -1;
}

} // namespace

#define ORVEX_OWN_ENTRY_(m, code, stem, name, box, fn, hint)                                                         \
    {Mode##stem, name, #stem "_HINT", ORVEX_CMBFN_##fn(stem), hint, box},
#define ORVEX_SEP_ENTRY_(m, code, stem, name, box, kernelStem, cls, scalarFn, simdFn, lab, ink, dual, hint)           \
    {Mode##stem, name, #stem "_HINT", CmbFn_##stem, hint, box},

const std::vector<BlendModeEntry>& BlendModeTable()
{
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
    if (translated != QLatin1String(e->hintKey))
        return translated;
    return QStringLiteral("<FONT COLOR=\"#18115A\"><b>") + QString::fromLatin1(e->name) +
           QStringLiteral("</b></FONT><br><br>") + QString::fromUtf8(e->description);
}

void FillBlendModeList(QComboBox* box, bool allowPassThrough, bool withoutDissolve, int currentMode)
{
    if (!box)
        return;
    const int tag = 1 + (allowPassThrough ? 2 : 0) + (withoutDissolve ? 4 : 0);
    const int oldTag = box->property("typeTag").toInt();
    bool refill = !(oldTag == tag && box->count() > 0);
    if (!refill) {
        const int i = box->currentIndex();
        if (i >= 0 && box->itemData(i, Qt::UserRole).toInt() == currentMode && box->itemData(i).isValid())
            return;
    } else {
        const bool blocked = box->blockSignals(true);
        if (oldTag != 0 && box->count() > 0) {
            if (allowPassThrough && !(oldTag & 2)) {
                insertModeItem(box, 0, ModePassThrough);
                box->insertSeparator(1);
            } else if (!allowPassThrough && (oldTag & 2)) {
                box->removeItem(0);
                box->removeItem(0);
            }
            if (withoutDissolve && !(oldTag & 4)) {
                const int i = findModeItem(box, ModeDissolve);
                if (i >= 0)
                    box->removeItem(i);
            } else if (!withoutDissolve && (oldTag & 4)) {
                const int i = findModeItem(box, ModeNormal);
                insertModeItem(box, i + 1, ModeDissolve);
            }
        } else {
            box->clear();
            if (allowPassThrough) {
                addModeItem(box, ModePassThrough);
                box->insertSeparator(box->count());
            }
            for (const BlendModeEntry& e : BlendModeTable()) {
                if (e.box == BoxHidden)
                    continue;
                if (e.id == ModeDissolve && withoutDissolve) {
                    box->insertSeparator(box->count());
                    continue;
                }
                addModeItem(box, e.id);
                if (e.box == BoxGroupEnd)
                    box->insertSeparator(box->count());
            }
        }
        box->setProperty("typeTag", tag);
        box->setMaxVisibleItems(box->count());
        box->blockSignals(blocked);
    }
    const int i = findModeItem(box, currentMode);
    box->setCurrentIndex(i >= 0 ? i : 0);
}

void FillBlendModeList(QComboBox* box, bool allowPassThrough, int currentMode)
{
    FillBlendModeList(box, allowPassThrough, false, currentMode);
}

} // namespace Orvex::Document
