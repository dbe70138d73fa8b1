#pragma once
// The shapes layers of a loaded tree by name, and a colour as "r,g,b" as the psd-tools oracles
// print it.
#include "document/layers/LayerGroup.h"
#include "document/layers/ShapesLayer.h"
#include "cmm/manager/ColorExchange.h"

#include <QColor>
#include <QMap>
#include <QString>

namespace psdtest {

inline void collectShapes(const Orvex::Document::LayerGroup& group,
                          QMap<QString, const Orvex::Document::ShapesLayer*>& out)
{
    using Orvex::Document::Layer;
    for (const Layer::ptr_t& child : group.children()) {
        if (child->GetLayerType() == Layer::TypeShapes)
            out[child->GetName()] = static_cast<const Orvex::Document::ShapesLayer*>(child.get());
        if (child->GetLayerType() == Layer::TypeGroup)
            collectShapes(static_cast<const Orvex::Document::LayerGroup&>(*child), out);
    }
}

inline QString rgbOf(const Orvex::DataStorage::ColorExchange& c)
{
    const QColor q = c.toQColor();
    return QStringLiteral("%1,%2,%3").arg(q.red()).arg(q.green()).arg(q.blue());
}

}  // namespace psdtest
