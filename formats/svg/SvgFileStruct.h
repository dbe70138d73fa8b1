#pragma once
// SvgFileStruct: the reading context of one SVG file. It reads the file with its own tolerant XML
// grammar (no general XML library) into the small DOM of SvgXmlData.h, keeping character data
// and long attribute values in the file (offset and length) until a consumer asks for them, so a
// data URI of many megabytes costs nothing while the file is parsed.
//
// Markup is read as single bytes in the C locale whatever the declared encoding; the encoding of
// the XML declaration (one of five names) decides how values become text. Malformed markup never
// throws: the node is dropped and its level ends. The data ending inside markup throws
// "Read error!", and so does nesting deeper than MaxDepth (the later stages recurse over the tree).
// One thread at a time: the caller of the load.

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FormatProgress.h"
#include "foundation/DRect.h"
#include "formats/svg/SvgLayerStruct.h"
#include "formats/svg/SvgNodeData.h"
#include "formats/svg/SvgRuleIndex.h"
#include "formats/svg/SvgStyleSheet.h"
#include "formats/svg/SvgTextGlyphs.h"
#include "formats/svg/SvgXmlData.h"

#include <QString>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Orvex {
namespace DataStorage {
// The path made private before a change: copied when someone else holds it too.
void DetachVPath(VPath::ptr_t& path);
}  // namespace DataStorage
}  // namespace Orvex

namespace Orvex {
namespace Document {

class DocumentData;
struct ActiveLayers;

namespace FileFormat {

class DataSource;

class SvgFileStruct : public BaseReadWrite
{
public:
    enum Token {
        TokenElement = 1,
        TokenXmlDeclaration = 2,
        TokenCData = 3,
        TokenComment = 4,
        TokenDocType = 5,
        TokenEndTag = 6,
        TokenText = 7,
        TokenEndOfInput = 8,
    };

    // Elements nested deeper than this make the file unreadable.
    static constexpr int MaxDepth = 256;
    // Attribute values longer than this stay in the file.
    static constexpr int InlineValueLimit = 256;

    explicit SvgFileStruct(QIODevice* device);
    ~SvgFileStruct() override;

    // The document node "/" with the top-level nodes, from offset 0.
    std::shared_ptr<XmlData> ParseDocument();
    // Sets `encoding` from the declaration ("Unsupported encoding: %1") and answers the first
    // top-level "svg" element ("Missing 'svg' section!").
    std::shared_ptr<XmlData> CheckDocument(const XmlData& document);

    Token NextToken();
    std::shared_ptr<XmlData> ReadNode();
    std::shared_ptr<XmlData> ReadElement();
    std::shared_ptr<XmlData> ReadXmlDecl();
    std::shared_ptr<XmlData> ReadCData();
    std::shared_ptr<XmlData> ReadText();
    std::shared_ptr<XmlData> ReadContent(std::shared_ptr<XmlNodeData> element);
    QByteArray ReadName();
    bool ReadAttribute(QByteArray& name, QVariant& value);

    // The bytes of a bytes value or of the file range a FileDataRef names (empty when the file
    // holds fewer).
    QByteArray AttributeText(const QVariant& value);
    // A byte source over a value in memory or still in the file; "Read error!" for other values.
    std::unique_ptr<DataSource> OpenDataSource(const QVariant& value);
    // A value as text, decoded by the declared encoding.
    QString VariantToText(const QVariant& value);
    // An element's id as the name of its layer: the references the writer escapes it with are
    // resolved, so that a saved name comes back as it was.
    QString NameText(const QByteArray& id);

    // A "d" value (bytes or a file reference) as a QVariantList of absolute SVG::Commands.
    // "Read error!" for a first token that is no command and for tokens no command can use.
    QVariant ParsePathData(const QVariant& value);

    // A length value in user units: 100 % is `reference`, 1 em is `fontSize`; anything that is
    // no length reads as its number, or 0.
    double ToUserUnits(const QVariant& value, double reference, double fontSize) const;
    // The paint a colour property's value names: a QColor (invalid for no paint), the bytes
    // inside "url(...)", or the bytes "currentColor".
    static QVariant ParsePaint(const QVariant& value);
    static bool IsCurrentColor(const QVariant& paint);
    // What "currentColor" paints on a node: the nearest "color" it or an ancestor gives, else black.
    QColor CurrentColor(const SvgNodeData* node);

    // The style stage: rules of a style element or of a style-sheet value, appended; the matching
    // rules and the inline declarations stored into the node's declared maps.
    void ReadStyleElement(SvgRuleList& rules, const XmlData& style);
    void ParseStyleSheet(SvgRuleList& rules, const QVariant& value);
    void ApplyStyles(SvgNodeData& node, const SvgRuleList& rules, const SvgDeclarations& inlineDeclarations);

    // The walk: the DOM below an element as SvgNodeData, with "use" references copied in, styles
    // applied and "display: none" subtrees dropped (null).
    std::shared_ptr<SvgNodeData> WalkElement(const XmlData& element, SvgRuleList& rules);
    // One attribute filed into the node's maps, parsed by its kind.
    void StoreAttribute(SvgNodeData& node, const QByteArray& name, const QVariant& value);
    void StoreProperty(SvgNodeData& node, const QByteArray& name, const QVariant& value);
    // The children of a "defs" element walked under `parent` and registered by id.
    void ReadDefinitions(const XmlData& defs, const std::shared_ptr<SvgNodeData>& parent, SvgRuleList& rules);
    // A copy of the definition with this id, with what it inherits through "href"; null when none.
    std::shared_ptr<SvgNodeData> GetNodeById(const QByteArray& definitionId);

    // Paints: the stroke as one colour (a gradient's first stop), the fill as a colour or an
    // SVG::Gradient laid over the object box; the invalid QVariant for no paint.
    QVariant GetStrokeColor(const std::shared_ptr<SvgNodeData>& node);
    QVariant ResolveFillPaint(const std::shared_ptr<SvgNodeData>& node, const IRect& box);

    // Text: character data after the white-space rules; a glyph's style from a node; the glyphs
    // of a node's content appended, with the position lists of the enclosing elements in levels;
    // a node's own x, y, dx and dy values.
    QString GetTextContent(const std::shared_ptr<SvgNodeData>& node);
    void ReadGlyphStyle(SvgGlyph& glyph, const std::shared_ptr<SvgNodeData>& node);
    void CollectGlyphs(std::vector<SvgGlyph>& glyphs, std::vector<SvgPositionLevel>& levels,
                       const std::shared_ptr<SvgNodeData>& node, int& glyphIndex, double& startOffset,
                       double& pathLength, const QByteArray& pathId, bool onPath);
    void GetTextPositions(TextPositions& positions, const std::shared_ptr<SvgNodeData>& node);
    // A text element's glyphs grouped into runs, and the runs into text layer records: a break
    // in the position chain, the anchor or the fill opens a new layer; a font change alone a new
    // character format.
    void BuildTextRuns(std::vector<SvgTextRun>& runs, const std::shared_ptr<SvgNodeData>& node);
    std::vector<std::shared_ptr<SVGLayerStruct>> ConvertText(const std::shared_ptr<SvgNodeData>& node);

    // The box of the node's and its descendants' geometry attributes and path end points, in
    // user units, added to box (which an empty box is replaced by).
    void GetContentBounds(const std::shared_ptr<SvgNodeData>& node, DRect& box);
    // Parses, walks and converts the file: the document size and scale fixed from the outermost
    // element's viewBox, width and height (or the content's box), the layer records under
    // rootLayer.
    void Read();
    // The layer records turned into layers of the document, the first record of the file at the
    // bottom; the first layer made is selected. "Read error!" when there is no record at all.
    void BuildLayers(DocumentData& document, ActiveLayers& selection, ProgressData* progress);

    // The conversion: nodes to layer records. Shapes carry their paths in document pixels;
    // groups without content make no record.
    // Whether a style attribute or style sheet gives the element "display: none" (the attribute
    // itself drops the element in the walk).
    bool StyledAsHidden(const SvgNodeData& node);
    // Whether the element's own or inherited "visibility" is hidden or collapse.
    bool VisibilityHidden(const SvgNodeData& node);
    std::shared_ptr<SVGLayerStruct> MakeShapeRecord(const std::shared_ptr<SvgNodeData>& node);
    // "stroke-dasharray" into the pen's custom dashes (in stroke widths); "none", a negative or
    // unreadable length or an all-zero list leave the line solid.
    void readDashes(sStrokeParams& stroke, const QByteArray& text, double fontSize);
    void ConvertChildren(SVGLayerStruct& target, const std::shared_ptr<SvgNodeData>& node);
    std::shared_ptr<SVGLayerStruct> ConvertElement(const std::shared_ptr<SvgNodeData>& node, bool definitionsOnly);
    std::shared_ptr<SVGLayerStruct> ConvertGroup(const std::shared_ptr<SvgNodeData>& node);
    std::shared_ptr<SVGLayerStruct> ConvertDefs(const std::shared_ptr<SvgNodeData>& node);
    // The seven basic shapes; no record for a shape SVG does not draw (a negative size, a radius
    // of 0 or below, fewer than one pair of points).
    std::shared_ptr<SVGLayerStruct> ConvertPath(const std::shared_ptr<SvgNodeData>& node, bool definitionsOnly);
    std::shared_ptr<SVGLayerStruct> ConvertRect(const std::shared_ptr<SvgNodeData>& node, bool definitionsOnly);
    std::shared_ptr<SVGLayerStruct> ConvertCircle(const std::shared_ptr<SvgNodeData>& node, bool definitionsOnly);
    std::shared_ptr<SVGLayerStruct> ConvertEllipse(const std::shared_ptr<SvgNodeData>& node, bool definitionsOnly);
    std::shared_ptr<SVGLayerStruct> ConvertLine(const std::shared_ptr<SvgNodeData>& node, bool definitionsOnly);
    std::shared_ptr<SVGLayerStruct> ConvertPolyline(const std::shared_ptr<SvgNodeData>& node, bool definitionsOnly);
    std::shared_ptr<SVGLayerStruct> ConvertPolygon(const std::shared_ptr<SvgNodeData>& node, bool definitionsOnly);
    // An image element's picture (PNG or JPEG, embedded or beside the file) and its placement;
    // null when no picture could be decoded.
    std::shared_ptr<SVGLayerStruct> ConvertImage(const std::shared_ptr<SvgNodeData>& node);
    bool LoadImagePlane(DataStorage::PixelPlane& plane, const SvgNodeData& node);

    qint32 width = 0;
    qint32 height = 0;
    double resolutionX = 96.0;
    double resolutionY = 96.0;
    qint32 colorModel = 2;
    qint32 sampleType = -1;
    double scale = 1.0;
    qint32 encoding = 1;
    std::map<QByteArray, std::weak_ptr<XmlData>> elementsById;
    std::map<QByteArray, std::shared_ptr<SvgNodeData>> definitions;
    // Paths of named shapes in their own coordinates, for text on a path.
    std::map<QByteArray, DataStorage::VPaths::ptr_t> pathsById;
    std::shared_ptr<SVGLayerStruct> rootLayer = std::make_shared<SVGLayerStruct>();

private:
    quint8 nextByte();
    // One byte back, so that the next byte read is the one just read again.
    void UngetByte() { --m_pos; }
    void stepBack(qint64 n) { m_pos -= n; }
    // Bytes up to (not including) the first occurrence of the terminator; the position ends after
    // the terminator. A first byte that is not followed by the rest resumes after that byte.
    qint64 scanTo(const char* terminator, int length);
    void skipWhiteSpace();
    void registerId(const std::shared_ptr<XmlData>& node);
    void refill();
    QString decodeUnits(const QByteArray& bytes) const;
    std::shared_ptr<SvgNodeData> walkElement(const XmlData& element, SvgRuleList& rules);
    void walkChildren(const XmlData& element, SvgNodeData& node, SvgRuleList& scope);
    void placeSymbol(SvgNodeData& symbol, DAffineTransform& placement, double fontSize);
    std::shared_ptr<SvgNodeData> walkUse(const XmlData& use, const QByteArray& href, SvgRuleList& rules,
                                         const DAffineTransform& own);
    void walkText(const XmlData& text, SvgNodeData& node, SvgRuleList& rules);
    std::shared_ptr<SvgNodeData> referencedNode(const QByteArray& href, SvgRuleList& rules);
    std::shared_ptr<SvgNodeData> nodeById(const QByteArray& definitionId, std::set<QByteArray>& chain);
    double lengthAttribute(const XmlData& element, const char* name, double reference, double fontSize);
    void countNodes(qint64 n);
    void emitGlyphs(std::vector<SvgGlyph>& glyphs, const std::vector<SvgPositionLevel>& levels, SvgGlyph glyph,
                    const QString& text, int& glyphIndex);
    QByteArray referenceOf(const SvgNodeData& node);
    TextOnPathLayer::DataPtr makeTextOnPath(const SvgTextRun& run, BufferMgr& buffers);
    double geometry(const SvgNodeData& node, const char* name, double reference);
    std::shared_ptr<SVGLayerStruct> convertPoints(const std::shared_ptr<SvgNodeData>& node, bool closed,
                                                  bool definitionsOnly);
    std::shared_ptr<SVGLayerStruct> finishShape(const std::shared_ptr<SvgNodeData>& node,
                                                const std::vector<DataStorage::VPath::ptr_t>& paths,
                                                double pathLength, bool definitionsOnly);

    qint64 m_pos = 0;
    qint64 m_bufferStart = 0;
    QByteArray m_buffer;
    qint64 m_size = 0;
    int m_depth = 0;
    int m_walkDepth = 0;  // element nesting plus references being followed
    qint64 m_nodesMade = 0;
    bool m_copying = false;
    std::set<QByteArray> m_following;  // ids whose elements are being walked for a reference
    std::vector<std::shared_ptr<SvgNodeData>> m_definitionParents;
    SvgRuleIndex m_ruleIndex;  // of the rules in scope at the element styled last
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
