#pragma once
// Helpers of the adjustment panel tests: a small document of one raster layer (the colour
// channels and transparency of a sample type, ramps of values) under one adjustment layer, a
// workspace with the compositing scene graph, the composite's bytes after validation, and
// typing into a spin box as a user does.

#include "document/layers/AdjustLayer.h"
#include "document/workspace/WorkSpace.h"

#include <QSpinBox>
#include <QTest>

#include <cstdint>
#include <vector>

namespace PanelTest {

using namespace Orvex;
using namespace Orvex::Document;

constexpr int W = 40, H = 24;

// The user's folders (presets) in a temporary folder of the process, before the first panel.
void isolateUserFolders();
// The adjustment (taken over) in a layer above the ramps; its id in `layerId`.
DocumentData::ptr_t documentOf(uint32_t colours, int type, Adjustment* adjustment, uint32_t& layerId);
WorkSpace::ptr_t workspaceOf(const DocumentData::ptr_t& doc);
// Every colour and transparency sample of the validated composite, channel after channel.
std::vector<uint8_t> compositeBytes(WorkSpace& ws);

template <class T>
const T& adjustmentOf(WorkSpace& ws, uint32_t id)
{
    const auto* layer = qobject_cast<const AdjustLayer*>(ws.GetDocument()->FindLayer(id).get());
    return *qobject_cast<const T*>(layer->GetAdjustment().get());
}

template <class Box>
void typeInto(Box* box, const QString& text)
{
    auto* inner = box->spinBox();
    inner->setFocus();
    inner->selectAll();
    QTest::keyClicks(inner, text);
    QTest::keyClick(inner, Qt::Key_Enter);
}

} // namespace PanelTest
