#include "document/compositing/BlendModes.h"

#include <QCoreApplication>

namespace Orvex::Document {

namespace {

const char* const kContext = "Combiners";

} // namespace

const std::vector<BlendModeEntry>& BlendModeTable()
{
    // The English hints; "values" is followed by two zero-width spaces in 42 and 43, as the
    // catalogue has them.
    static const std::vector<BlendModeEntry> table = {
        {ModePassThrough, "Pass Through", "PassThrough_HINT", nullptr,
         "This mode can be selected for a group of layers. If <b>Pass Through</b> is chosen from the blend mode "
         "drop-down list, then layers in a group will interact with each other and layers below in the usual way, "
         "as if they are not grouped."},
        {ModeNormal, "Normal", "Normal_HINT", CmbFn_Normal,
         "No interaction occurs between the active and the lower layer, ie all pixels on the upper layer are "
         "displayed as usual. Blending in this mode can only be achieved by adjusting Opacity."},
        {ModeDissolve, "Dissolve", "Dissolve_HINT", CmbFn_Dissolve,
         "This works when Opacity is less than 100%. Lowering opacity randomly conceals pixels on the top layer, "
         "and pixels from the lower level are shown in their place."},
        {ModeDarken, "Darken", "Darken_HINT", CmbFn_Darken,
         "In this mode the top layer appears to be darker in color than the lower layer. Dark pixels on the upper "
         "layer will remain unchanged, while the white color will be transparent."},
        {ModeMultiply, "Multiply", "Multiply_HINT", CmbFn_Multiply,
         "The upper layer darkens the lower layer. Colors are combined in such a way that they become denser. The "
         "image darkens. The white color will be transparent."},
        {ModeColorBurn, "Color Burn", "ColorBurn_HINT", CmbFn_ColorBurn,
         "In this mode, contrast is increased by blending the darker pixels on the lower layer with the color of "
         "the upper layer. White pixels on the layer become transparent. Shadows in this mode are more intense "
         "than in Multiply."},
        {ModeLinearBurn, "Linear Burn", "LinearBurn_HINT", CmbFn_LinearBurn,
         "It works like <b>Color Burn</b> with a softer effect."},
        {ModeDarkerColor, "Darker Color", "DarkerColor_HINT", CmbFn_DarkerColor,
         "It compares the pixels of the top and bottom layers and displays those that are darker."},
        {ModeLighten, "Lighten", "Lighten_HINT", CmbFn_Lighten,
         "In this mode the brighter areas of the top layer replace darker areas on the lower layer. Brighter "
         "pixels on the upper layer will remain unchanged, while black pixels will become transparent."},
        {ModeScreen, "Screen", "Screen_HINT", CmbFn_Screen,
         "The upper layer brightens the lower, depending on its brightness. The black color on the upper layer "
         "becomes transparent."},
        {ModeColorDodge, "Color Dodge", "ColorDodge_HINT", CmbFn_ColorDodge,
         "In this mode the image on the lower layer is brightened by decreasing contrast based on the color of "
         "the upper layer. The black color on the upper layer becomes transparent. The effect on light areas is "
         "even stronger than Screen mode."},
        {ModeLinearDodge, "Linear Dodge", "LinearDodge_HINT", CmbFn_LinearDodge,
         "It works like Color Dodge with less effect."},
        {ModeLighterColor, "Lighter Color", "LighterColor_HINT", CmbFn_LighterColor,
         "It compares pixels of the top and bottom layers and displays those that are lighter."},
        {ModeOverlay, "Overlay", "Overlay_HINT", CmbFn_Overlay,
         "This mode combines the effects of Multiply and Screen modes, blending the upper layer with the lower. "
         "The result depends on the brightness of pixels in the blended layers: if the pixels of the lower layer "
         "are darker than those on the upper layer, the image becomes darker (Multiply), if they are lighter than "
         "those on the upper layer, the image is lighter (Screen)."},
        {ModeSoftLight, "Soft Light", "SoftLight_HINT", CmbFn_SoftLight,
         "The image is brightened based on the brightness of the upper layer. If the pixels on the upper layer are "
         "brighter than neutral (50%) gray the image is brightened; if they are darker than neutral gray, then the "
         "lower layer is darkened. If the top layer is neutral gray (exactly 50%), there is no effect."},
        {ModeHardLight, "Hard Light", "HardLight_HINT", CmbFn_HardLight,
         "Similar to the previous mode, the image is darkened (Multiply) if the pixels on the upper layer are "
         "darker (darker than neutral gray), and lightened (Screen), if those pixels are lighter (lighter than "
         "neutral gray). The contrast of colors is higher than in Soft Light mode. If the upper layer is neutral "
         "gray (exactly 50%), there is no effect."},
        {ModeLinearLight, "Linear Light", "LinearLight_HINT", CmbFn_LinearLight,
         "If the color of the top layer's pixel is lighter than 50% gray, the image lightens due to the increase "
         "in brightness. If the color of the pixel of the upper layer is darker than 50% gray, then the image "
         "darkens due to the brightness decrease. If the top layer is 50% gray, there is no effect."},
        {ModeVividLight, "Vivid Light", "VividLight_HINT", CmbFn_VividLight,
         "If the color of the top layer's pixel is darker than 50% gray, the image darkens due to the increased "
         "contrast. If the color of the pixel of the upper layer is lighter than 50% gray, the image lightens due "
         "to the contrast decrease. If the top layer is 50% gray, there is no effect."},
        {ModePinLight, "Pin Light", "PinLight_HINT", CmbFn_PinLight,
         "If the color of the pixel of the upper layer is lighter than 50% gray, then the pixels of the lower "
         "layer with a darker color are replaced, and those with a lighter color remain unchanged. If the color of "
         "the top layer's pixel is darker than 50% gray, then the lighter pixels in the lower layer are replaced, "
         "and the darker ones remain unchanged. The mode can be used for adding special effects."},
        {ModeHardMix, "Hard Mix", "HardMix_HINT", CmbFn_HardMix,
         "The color of the resulting pixel is obtained by adding the color values of the pixels. If the resulting "
         "sum for any channel is 255 or more, then the value 255 is assigned to it, otherwise - 0. Therefore, for "
         "all blend pixels, the total values of the red, green, and blue channels will equal 0 or 255. As a "
         "result, the pixel colors are replaced with solid red, green, blue, cyan, magenta, yellow, white, or "
         "black, creating the posterization effect."},
        {ModeDifference, "Difference", "Difference_HINT", CmbFn_Difference,
         "This mode displays the tonal difference between the contents of two layers. Colors are inverted based "
         "on the brightness of pixels on the upper and lower layers. If the color of the upper layer is white the "
         "colors of the lower layer are inverted, if it is black there no change."},
        {ModeExclusion, "Exclusion", "Exclusion_HINT", CmbFn_Exclusion,
         "Similar to the previous mode, the inversion of color is determined by the brightness of pixels on the "
         "upper and lower layers. Pixels of intermediate colors will be shown in gray, reducing contrast. "
         "Blending with white inverts the colors of the lower layer; blending with black has no effect."},
        {ModeSubtract, "Subtract", "Subtract_HINT", CmbFn_Subtract,
         "In this mode, the final pixel color is determined by the difference between the color values "
         "\u200B\u200Bof pixels in the layers. If the result of the subtraction is negative, the pixel becomes "
         "black."},
        {ModeDivide, "Divide", "Divide_HINT", CmbFn_Divide,
         "The result color is obtained by dividing the color values \u200B\u200Bof the lower pixels by the color "
         "values \u200B\u200Bof the upper pixels. If we apply to the image its copy, it will turn completely "
         "white."},
        {ModeHue, "Hue", "Hue_HINT", CmbFn_Hue,
         "In this mode, the resulting pixels have the brightness and saturation from the lower layer and the "
         "color tone (hue) from the upper layer."},
        {ModeSaturation, "Saturation", "Saturation_HINT", CmbFn_Saturation,
         "In this mode, the resulting pixels use the brightness and hue from the lower layer and the saturation "
         "from the upper layer."},
        {ModeColor, "Color", "Color_HINT", CmbFn_Color,
         "In this mode, the resulting pixels have the brightness as in the lower layer and the hue and saturation "
         "as pixels in the upper layer. This mode can be used for image toning."},
        {ModeLuminosity, "Luminosity", "Luminosity_HINT", CmbFn_Luminosity,
         "In this mode, the resulting pixels take the hue and saturation from the lower layer and the brightness "
         "from the upper layer."},
        {ModeLinearHeight, "Linear Height", "LinearHeight_HINT", CmbFn_Normal, ""},
        {ModeHeight, "Height", "Height_HINT", CmbFn_Normal, ""},
    };
    return table;
}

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

} // namespace Orvex::Document
