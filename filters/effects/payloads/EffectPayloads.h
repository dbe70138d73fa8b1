#pragma once
// The stored layouts of the effects in the native format: one read and one write function per
// effect class, listed in EffectRegistry.cpp. The format has read the "Disabled" byte; the
// entry goes on with the blend options (mode, opacity) and the body. Read functions take both
// stored forms (form 2 adds the later fields) and keep values within what the panels give.

#include "document/layers/LayerEffect.h"
#include "filters/effects/EffectContour.h"
#include "formats/native/OrvexFileStruct.h"

namespace Orvex::Document::Payloads {

using FileFormat::BaseReadWrite;

// Mode and opacity into a fresh combiner.
LayerCombiner::ptr_t readEffectCombiner(BaseReadWrite& block);
qint64 writeEffectCombiner(BaseReadWrite& stream, const LayerCombiner* combiner);
// Name, noise, antialias, the points (doubles) and one flag byte per point.
void readEffectContour(BaseReadWrite& block, EffectContour& contour);
qint64 writeEffectContour(BaseReadWrite& stream, const EffectContour& contour);
// A stored count or size: a uint32 read as int and limited to low..high.
int readEffectInt(BaseReadWrite& block, int low, int high);

void readDropShadow(BaseReadWrite& block, LayerEffect& effect, int form);
qint64 writeDropShadow(BaseReadWrite& stream, const LayerEffect& effect);
void readInnerShadow(BaseReadWrite& block, LayerEffect& effect, int form);
qint64 writeInnerShadow(BaseReadWrite& stream, const LayerEffect& effect);
void readOuterGlow(BaseReadWrite& block, LayerEffect& effect, int form);
qint64 writeOuterGlow(BaseReadWrite& stream, const LayerEffect& effect);
void readInnerGlow(BaseReadWrite& block, LayerEffect& effect, int form);
qint64 writeInnerGlow(BaseReadWrite& stream, const LayerEffect& effect);
void readSatin(BaseReadWrite& block, LayerEffect& effect, int form);
qint64 writeSatin(BaseReadWrite& stream, const LayerEffect& effect);
void readColorOverlay(BaseReadWrite& block, LayerEffect& effect, int form);
qint64 writeColorOverlay(BaseReadWrite& stream, const LayerEffect& effect);
void readColorStroke(BaseReadWrite& block, LayerEffect& effect, int form);
qint64 writeColorStroke(BaseReadWrite& stream, const LayerEffect& effect);
// The emboss family (Emboss, Bevel, Scarf share the layout).
void readEmboss(BaseReadWrite& block, LayerEffect& effect, int form);
qint64 writeEmboss(BaseReadWrite& stream, const LayerEffect& effect);

} // namespace Orvex::Document::Payloads
