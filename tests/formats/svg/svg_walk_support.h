#pragma once
// A file walked as the SVG reader does before it converts: parse, check, walk the svg element.
#include "formats/svg/SvgFileStruct.h"

#include <QBuffer>

#include <memory>

namespace svgtest {

struct Walked
{
    explicit Walked(const QByteArray& bytes, int documentWidth = 100, int documentHeight = 100)
        : data(bytes), buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
        svg = std::make_unique<Orvex::Document::FileFormat::SvgFileStruct>(&buffer);
        svg->width = documentWidth;
        svg->height = documentHeight;
        document = svg->ParseDocument();
        Orvex::Document::FileFormat::SvgRuleList rules;
        root = svg->WalkElement(*svg->CheckDocument(*document), rules);
    }
    // The first node with this id in document order, depth first.
    std::shared_ptr<Orvex::Document::FileFormat::SvgNodeData> byId(const QByteArray& id) const
    {
        return find(root, id);
    }
    static std::shared_ptr<Orvex::Document::FileFormat::SvgNodeData> find(
        const std::shared_ptr<Orvex::Document::FileFormat::SvgNodeData>& node, const QByteArray& id)
    {
        if (!node)
            return nullptr;
        if (node->id == id)
            return node;
        for (const auto& child : node->children) {
            if (auto found = find(child, id))
                return found;
        }
        return nullptr;
    }

    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<Orvex::Document::FileFormat::SvgFileStruct> svg;
    std::shared_ptr<Orvex::Document::FileFormat::XmlData> document;
    std::shared_ptr<Orvex::Document::FileFormat::SvgNodeData> root;
};

}  // namespace svgtest
