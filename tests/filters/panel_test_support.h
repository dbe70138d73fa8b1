#pragma once
// Helpers of the adjustment panel tests: a small document of one raster layer (the colour
// channels and transparency of a sample type, ramps of values) under one adjustment layer, a
// workspace with the compositing scene graph, the composite's bytes after validation, and
// typing into a spin box as a user does, and a panel opened on such a document.

#include "filter_test_support.h"

#include "document/layers/AdjustLayer.h"
#include "document/workspace/WorkSpace.h"
#include "filters/adjustments/panels/AdjustmentPanels.h"

#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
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

inline void typeIntoBox(QSpinBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
}

// Types into the inner box of a value control (ParamDbl: QDoubleSpinBox; Param: QSpinBox).
template <class InnerBox, class Control>
void typeValue(Control* control, const QString& text)
{
    auto* box = control->template findChild<InnerBox*>();
    ASSERT_TRUE(box);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
    box->clearFocus();
}

// The panel of a new adjustment above the ramps, started and shown; the composite and the undo
// steps as they were before.
template <class Panel, class AdjustmentT>
struct Opened
{
    uint32_t id = 0;
    WorkSpace::ptr_t ws;
    std::unique_ptr<Panel> panel;
    int steps0 = 0;
    std::vector<uint8_t> before;
    // `setup` gives the layer's adjustment its parameters before the panel opens.
    Opened(uint32_t colours, int type, const std::function<void(AdjustmentT&)>& setup = {})
    {
        FilterTest::ensureApp();
        isolateUserFolders();
        RegisterAdjustmentPanels();
        auto* adjustment = new AdjustmentT();
        if (setup)
            setup(*adjustment);
        ws = workspaceOf(documentOf(colours, type, adjustment, id));
        auto* layer = qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get());
        panel.reset(qobject_cast<Panel*>(layer->GetAdjustment()->CreatePropertiesUI(layer, nullptr)));
        steps0 = FilterTest::undoSteps(*ws);
        before = compositeBytes(*ws);
        panel->start(ws.get());
        panel->show();
    }
    ~Opened() { panel.reset(); }
    int steps() { return FilterTest::undoSteps(*ws) - steps0; }
    const AdjustmentT& own() { return adjustmentOf<AdjustmentT>(*ws, id); }
};

} // namespace PanelTest
