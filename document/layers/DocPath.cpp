#include "document/layers/DocPath.h"

#include "document/layers/Layer.h"

namespace Orvex::Document {

DocPath::sDataHolder::~sDataHolder() = default;

DocPath::DocPath() : data_(new sDataHolder())
{
    setObjectName(QStringLiteral("DocPath"));
}

DocPath::DocPath(const DocPath& other)
    : Scriptable(other), id_(other.id_), name_(other.name_), data_(other.data_), thumbnails_(other.thumbnails_)
{
}

DocPath::~DocPath() = default;

DocPath* DocPath::Clone() const
{
    return new DocPath(*this);
}

DocPath::DataPtr& DocPath::GetDataForEdit()
{
    DataPtr::Detach(data_);
    data_->boundsStale = true;
    return data_;
}

const IRect& DocPath::GetBounds()
{
    sDataHolder& d = *data_;
    if (d.boundsStale) {
        d.rasterBounds = d.raster.width() > 0 && d.raster.height() > 0
                             ? channelContentBounds(d.raster, d.raster.rect())
                             : IRect();
        d.boundsStale = false;
    }
    return d.rasterBounds;
}

void DocPath::Translate(double dx, double dy)
{
    DataPtr& d = GetDataForEdit();
    d->originX += dx;
    d->originY += dy;
}

} // namespace Orvex::Document
