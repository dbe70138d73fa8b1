#pragma once
// The blend-mode table: one row per mode, the only list of them. Everything a mode is made of
// comes from its row: the stored code (never changes: files keep it), the identifier stem (the
// enum ModeStem, the combine function CmbFn_Stem, the hint key "Stem_HINT"), the name the user
// sees and the English hint (translation sources in the context "Combiners"), its place in the
// blend-mode box, and for a separable mode its kernels.
//
// Adding a mode:
//  1. A separable mode: write its formula type (compose(cs, cb, as, ab) → n, or blend(cb, cs) → B
//     through BlendValueFormula, blend/SeparableFormula.h) and, if it has one, its SSE2 formula
//     (Simd::..., available = true) in a header of this folder included by SeparableModes.h; then
//     add one SEP row. The kernel class, its factories, its 81 instances, the document's enum
//     value, combine function, name, hint and box item all come from the row.
//  2. A mode with compositing of its own (Normal, Dissolve, the whole-colour modes): one OWN row
//     and its function CmbFn_Stem in document/compositing/CombineFunctions.cpp.
// Rows stand in the order of the blend-mode box; lookups walk them in this order.
//
// ORVEX_BLEND_MODE_TABLE(OWN, SEP, m) expands every row, m passed on as its first argument (a macro
// the row macro may apply to what it picks from the row):
// OWN(m, code, Stem, "Name", box, function, "hint")
// SEP(m, code, Stem, "Name", box, kernelStem, kernelClass, formula, sse2Formula, lab, ink, inkDual, "hint")
//   box: BoxItem, BoxGroupEnd (a separator follows) or BoxHidden (not offered in the box).
//   function: FnOwn (CmbFn_Stem), FnAsNormal (composited as Normal) or FnNone (Pass Through).
//   kernelStem: the factories createStemProcessing / checkedCreateStemProcessing; kernelClass the
//   kernel class template; sse2Formula Simd::VoidFn where the mode has none (one with
//   sameValues = true instead of available gives the scalar numerator four lanes at a time).
//   lab: LabPlusAb composites Lab a and b with the plus-around-one-half kernel, LabSame like the
//   other channels. ink (a backdrop of inks only): InkKeep, InkComplement (colours read and
//   stored complemented) or InkDual (the kernel of inkDual, a kernel stem, instead; None when
//   the rule is not InkDual).
// The hints of Subtract and Divide have two zero-width spaces after "values", as the catalogue.
//
// The table is macros only and includes nothing, so that every layer may expand it.

#define ORVEX_BLEND_MODE_TABLE(OWN, SEP, m)                                                                           \
    OWN(m, 1, PassThrough, "Pass Through", BoxHidden, FnNone,                                                         \
        "This mode can be selected for a group of layers. If <b>Pass Through</b> is chosen from the blend mode "      \
        "drop-down list, then layers in a group will interact with each other and layers below in the usual way, "    \
        "as if they are not grouped.")                                                                                \
    OWN(m, 2, Normal, "Normal", BoxItem, FnOwn,                                                                       \
        "No interaction occurs between the active and the lower layer, ie all pixels on the upper layer are "         \
        "displayed as usual. Blending in this mode can only be achieved by adjusting Opacity.")                       \
    OWN(m, 3, Dissolve, "Dissolve", BoxGroupEnd, FnOwn,                                                               \
        "This works when Opacity is less than 100%. Lowering opacity randomly conceals pixels on the top layer, "     \
        "and pixels from the lower level are shown in their place.")                                                  \
    SEP(m, 10, Darken, "Darken", BoxItem,                                                                             \
        Darken, DataProcessing_darken, internalFuncDarken, Simd::DarkenFn, LabPlusAb, InkDual, Lighten,               \
        "In this mode the top layer appears to be darker in color than the lower layer. Dark pixels on the upper "    \
        "layer will remain unchanged, while the white color will be transparent.")                                    \
    SEP(m, 11, Multiply, "Multiply", BoxItem,                                                                         \
        Multiply, DataProcessing_multiply, internalFuncMultiply, Simd::MultiplyFn, LabPlusAb, InkDual, Screen,        \
        "The upper layer darkens the lower layer. Colors are combined in such a way that they become denser. The "    \
        "image darkens. The white color will be transparent.")                                                        \
    SEP(m, 12, ColorBurn, "Color Burn", BoxItem,                                                                      \
        ColorBurn, DataProcessing_color_burn, internalFuncColorBurn, Simd::ColorBurnFn, LabPlusAb, InkDual, ColorDodge,\
        "In this mode, contrast is increased by blending the darker pixels on the lower layer with the color of "     \
        "the upper layer. White pixels on the layer become transparent. Shadows in this mode are more intense "       \
        "than in Multiply.")                                                                                          \
    SEP(m, 13, LinearBurn, "Linear Burn", BoxItem,                                                                    \
        LinearBurn, DataProcessing_linear_burn, internalFuncLinearBurn, Simd::LinearBurnFn, LabPlusAb, InkComplement, None,\
        "It works like <b>Color Burn</b> with a softer effect.")                                                      \
    OWN(m, 14, DarkerColor, "Darker Color", BoxGroupEnd, FnOwn,                                                       \
        "It compares the pixels of the top and bottom layers and displays those that are darker.")                    \
    SEP(m, 20, Lighten, "Lighten", BoxItem,                                                                           \
        Lighten, DataProcessing_lighten, internalFuncLighten, Simd::LightenFn, LabPlusAb, InkDual, Darken,            \
        "In this mode the brighter areas of the top layer replace darker areas on the lower layer. Brighter "         \
        "pixels on the upper layer will remain unchanged, while black pixels will become transparent.")               \
    SEP(m, 21, Screen, "Screen", BoxItem,                                                                             \
        Screen, DataProcessing_screen, internalFuncScreen, Simd::ScreenFn, LabPlusAb, InkDual, Multiply,              \
        "The upper layer brightens the lower, depending on its brightness. The black color on the upper layer "       \
        "becomes transparent.")                                                                                       \
    SEP(m, 22, ColorDodge, "Color Dodge", BoxItem,                                                                    \
        ColorDodge, DataProcessing_color_dodge, internalFuncColorDodge, Simd::ColorDodgeFn, LabPlusAb, InkDual, ColorBurn,\
        "In this mode the image on the lower layer is brightened by decreasing contrast based on the color of "       \
        "the upper layer. The black color on the upper layer becomes transparent. The effect on light areas is "      \
        "even stronger than Screen mode.")                                                                            \
    SEP(m, 23, LinearDodge, "Linear Dodge", BoxItem,                                                                  \
        Plus, DataProcessing_plus, internalFuncPlus, Simd::PlusFn, LabPlusAb, InkComplement, None,                    \
        "It works like Color Dodge with less effect.")                                                                \
    OWN(m, 24, LighterColor, "Lighter Color", BoxGroupEnd, FnOwn,                                                     \
        "It compares pixels of the top and bottom layers and displays those that are lighter.")                       \
    SEP(m, 30, Overlay, "Overlay", BoxItem,                                                                           \
        Overlay, DataProcessing_overlay, internalFuncOverlay, Simd::OverlayFn, LabSame, InkKeep, None,                \
        "This mode combines the effects of Multiply and Screen modes, blending the upper layer with the lower. "      \
        "The result depends on the brightness of pixels in the blended layers: if the pixels of the lower layer "     \
        "are darker than those on the upper layer, the image becomes darker (Multiply), if they are lighter than "    \
        "those on the upper layer, the image is lighter (Screen).")                                                   \
    SEP(m, 31, SoftLight, "Soft Light", BoxItem,                                                                      \
        SoftLight, DataProcessing_soft_light, internalFuncSoftLight, Simd::SoftLightFn, LabSame, InkKeep, None,       \
        "The image is brightened based on the brightness of the upper layer. If the pixels on the upper layer are "   \
        "brighter than neutral (50%) gray the image is brightened; if they are darker than neutral gray, then the "   \
        "lower layer is darkened. If the top layer is neutral gray (exactly 50%), there is no effect.")               \
    SEP(m, 32, HardLight, "Hard Light", BoxItem,                                                                      \
        HardLight, DataProcessing_hard_light, internalFuncHardLight, Simd::HardLightFn, LabSame, InkKeep, None,       \
        "Similar to the previous mode, the image is darkened (Multiply) if the pixels on the upper layer are "        \
        "darker (darker than neutral gray), and lightened (Screen), if those pixels are lighter (lighter than "       \
        "neutral gray). The contrast of colors is higher than in Soft Light mode. If the upper layer is neutral "     \
        "gray (exactly 50%), there is no effect.")                                                                    \
    SEP(m, 34, VividLight, "Vivid Light", BoxItem,                                                                    \
        VividLight, DataProcessing_vivid_light, internalFuncVividLight, Simd::VividLightFn, LabSame, InkKeep, None,   \
        "If the color of the top layer's pixel is darker than 50% gray, the image darkens due to the increased "      \
        "contrast. If the color of the pixel of the upper layer is lighter than 50% gray, the image lightens due "    \
        "to the contrast decrease. If the top layer is 50% gray, there is no effect.")                                \
    SEP(m, 33, LinearLight, "Linear Light", BoxItem,                                                                  \
        LinearLight, DataProcessing_linear_light, internalFuncLinearLight, Simd::LinearLightFn, LabSame, InkKeep, None,\
        "If the color of the top layer's pixel is lighter than 50% gray, the image lightens due to the increase "     \
        "in brightness. If the color of the pixel of the upper layer is darker than 50% gray, then the image "        \
        "darkens due to the brightness decrease. If the top layer is 50% gray, there is no effect.")                  \
    SEP(m, 35, PinLight, "Pin Light", BoxItem,                                                                        \
        PinLight, DataProcessing_pin_light, internalFuncPinLight, Simd::PinLightFn, LabSame, InkKeep, None,           \
        "If the color of the pixel of the upper layer is lighter than 50% gray, then the pixels of the lower "        \
        "layer with a darker color are replaced, and those with a lighter color remain unchanged. If the color of "   \
        "the top layer's pixel is darker than 50% gray, then the lighter pixels in the lower layer are replaced, "    \
        "and the darker ones remain unchanged. The mode can be used for adding special effects.")                     \
    SEP(m, 36, HardMix, "Hard Mix", BoxGroupEnd,                                                                      \
        HardMix, DataProcessing_hard_mix, internalFuncHardMix, Simd::HardMixFn, LabSame, InkKeep, None,               \
        "The color of the resulting pixel is obtained by adding the color values of the pixels. If the resulting "    \
        "sum for any channel is 255 or more, then the value 255 is assigned to it, otherwise - 0. Therefore, for "    \
        "all blend pixels, the total values of the red, green, and blue channels will equal 0 or 255. As a "          \
        "result, the pixel colors are replaced with solid red, green, blue, cyan, magenta, yellow, white, or "        \
        "black, creating the posterization effect.")                                                                  \
    SEP(m, 40, Difference, "Difference", BoxItem,                                                                     \
        Difference, DataProcessing_difference, internalFuncDifference, Simd::DifferenceFn, LabSame, InkComplement, None,\
        "This mode displays the tonal difference between the contents of two layers. Colors are inverted based "      \
        "on the brightness of pixels on the upper and lower layers. If the color of the upper layer is white the "    \
        "colors of the lower layer are inverted, if it is black there no change.")                                    \
    SEP(m, 41, Exclusion, "Exclusion", BoxItem,                                                                       \
        Exclusion, DataProcessing_exclusion, internalFuncExclusion, Simd::ExclusionFn, LabSame, InkComplement, None,  \
        "Similar to the previous mode, the inversion of color is determined by the brightness of pixels on the "      \
        "upper and lower layers. Pixels of intermediate colors will be shown in gray, reducing contrast. "            \
        "Blending with white inverts the colors of the lower layer; blending with black has no effect.")              \
    SEP(m, 42, Subtract, "Subtract", BoxItem,                                                                         \
        Subtract, DataProcessing_subtract, internalFuncSubtract, Simd::SubtractFn, LabSame, InkComplement, None,      \
        "In this mode, the final pixel color is determined by the difference between the color values "               \
        "\u200B\u200Bof pixels in the layers. If the result of the subtraction is negative, the pixel becomes "       \
        "black.")                                                                                                     \
    SEP(m, 43, Divide, "Divide", BoxGroupEnd,                                                                         \
        Divide, DataProcessing_divide, internalFuncDivide, Simd::DivideFn, LabSame, InkComplement, None,              \
        "The result color is obtained by dividing the color values \u200B\u200Bof the lower pixels by the color "     \
        "values \u200B\u200Bof the upper pixels. If we apply to the image its copy, it will turn completely "         \
        "white.")                                                                                                     \
    OWN(m, 51, Hue, "Hue", BoxItem, FnOwn,                                                                            \
        "In this mode, the resulting pixels have the brightness and saturation from the lower layer and the "         \
        "color tone (hue) from the upper layer.")                                                                     \
    OWN(m, 52, Saturation, "Saturation", BoxItem, FnOwn,                                                              \
        "In this mode, the resulting pixels use the brightness and hue from the lower layer and the saturation "      \
        "from the upper layer.")                                                                                      \
    OWN(m, 53, Color, "Color", BoxItem, FnOwn,                                                                        \
        "In this mode, the resulting pixels have the brightness as in the lower layer and the hue and saturation "    \
        "as pixels in the upper layer. This mode can be used for image toning.")                                      \
    OWN(m, 54, Luminosity, "Luminosity", BoxItem, FnOwn,                                                              \
        "In this mode, the resulting pixels take the hue and saturation from the lower layer and the brightness "     \
        "from the upper layer.")                                                                                      \
    OWN(m, 61, LinearHeight, "Linear Height", BoxHidden, FnAsNormal,                                                  \
        "")                                                                                                           \
    OWN(m, 62, Height, "Height", BoxHidden, FnAsNormal,                                                               \
        "")
