#!/usr/bin/env python3
"""Writes the styles' palette files, skin images, icons and cursors, and styles.qrc.

A developer tool: the files it writes are committed; run it again after changing a colour or a
drawing here (python3 gui/styles/resources/make_artwork.py [--out FOLDER]; the default folder is
this one, where files it no longer writes are removed). Every picture is drawn here as plain SVG
(or a small PNG for the indexed skin images); nothing is taken from elsewhere.

A style folder leaves out the SVGs the style finds unchanged in a related style's folder: the
loaders read a missing picture from the related folders in the order of RELATED (the same order as
gui/styles/StyleFolders.cpp).
"""
import argparse
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

ROLES = [
    "WindowText", "Button", "Light", "Midlight", "Dark", "Mid", "Text", "BrightText", "ButtonText",
    "Base", "Window", "Shadow", "Highlight", "HighlightedText", "Link", "LinkVisited",
    "AlternateBase", "ToolTipBase", "ToolTipText",
]

EXTENDED = (
    "ToolButtonHighlight MenuItemHighlight Button1 Button2 Splitter1 ChartPen ChartGrid Layers1 "
    "Layers2 Layers3 ColorComponent1 RangeGradientSlider1 RangeGradientSlider2 ColorWidget2Pen "
    "ColorPalette1 ColorPalette2 ColorPaletteDelimiter ColorPaletteInnerFrame ColorPaletteGradient0 "
    "ColorPaletteGradient1 ColorPaletteGradient2 ColorBasketDark ColorBasketLight ColorBasketSelected "
    "ColorBasketNormal ColorButton1 ColorButton2 ColorButton3 ColorButton4 ColorButton5 ComponentDark "
    "ComponentLight ViewportTilteScheme ZipViewUiBase ZipViewUiHighlight ZipViewUiText OverlayEdge "
    "OverlayTransparent SwatchesLine HintText HintBackground SepartingLines TabLineHighlight "
    "TabLineShadow TabShadow TabBorder WindowTitle WindowBorder RulersBackground RulersMarks "
    "RulersMouseMark NavigatorTicks RollupHeaderColor IndicatorArrowBase IndicatorArrowShadow "
    "IndicatorArrowHidhlight IndicatorArrowDisabled SliderFrame SliderArrow TopBarBackground "
    "ProgressBarBackground ProgressBarItem ShowCaseCheckedItem WindowBase WindowAlternateBase "
    "ViewportBackground DualSliderMiddleArea ViewportSplitterLine ViewportSplitterLineDisabled "
    "ActiveTabHeaderColor TabSelectedTextColor ButtonNormalColor ButtonHoveredColor ButtonClickedColor "
    "ButtonCheckedColor ButtonDisabledColor TooLButtonBorder RollupHeaderTextColor "
    "RollupTableInnerBorderColor DockingUnderTabTitleLineColor DockingWindowBorderColor "
    "DockingFilterFooterSeparatorColor SpinBoxBackgroundColor ScrollAreaDelimeter ShadowEffectColor "
    "ComboBoxFrameColor NavigatorImageFrameColor SliderHandleColor SliderLeftColor SpinBoxFrameColor "
    "RGBSliderHandleColor BrushPresetHoveredColor NewDockPresetClickedColor NewDockPresetHoveredColor "
    "NewDockPresetCheskedColor HistoryDefaultColor FileInfoDefaultColor FileInfoAlternativeColor "
    "BrushPresetUncheckedColor SliderHandleFrameColor ImageWindowCentralWidgetColor "
    "MenuAndComboboxSplittersColor FloatingDockFrameColor DoubleSliderHandsArea "
    "SliderDisableHandleFrameColor SliderDisableHandleColor PicturePresetComboBackSelectColor "
    "PicturePresetComboBackHoverColor PicturePresetComboFrameNormalColor "
    "PicturePresetComboFrameSelectColor NotificationsNewsItemBackgroundColor ProductModeHoveredColor "
    "ProductModeSelectedColor ProductModeActiveColor OnKeyBoardFocusColor HighLightDecorationColor "
    "ScrollSliderColor TabBackgroundColor TabRealBackgroundColor ToolBarBackground SpinBoxShadowColor "
    "ButtonHoveredFrame ButtonClickedFrame ToolButtonBG ComboboxNormalColor ComboboxHoveredColor "
    "ComboboxClickedColor SliderRightColor"
).split()
assert len(EXTENDED) == 128


def grey(v):
    return (v, v, v)


# ---------------------------------------------------------------- standard palettes
# role -> (active, inactive, disabled); a single colour stands for all three groups.
def std(**roles):
    out = {}
    for name, val in roles.items():
        if isinstance(val[0], int):
            out[name] = (val, val, val)
        elif len(val) == 2:
            out[name] = (val[0], val[0], val[1])
        else:
            out[name] = val
    return out


STANDARD = {
    "OrvexStyle": std(
        WindowText=(grey(10), grey(128)), Button=((185, 185, 185), (205, 207, 210)), Light=grey(245),
        Midlight=(grey(125), grey(144)), Dark=grey(85), Mid=(grey(199), grey(203), grey(199)),
        Text=(grey(10), grey(199)), BrightText=grey(255), ButtonText=(grey(10), grey(128)),
        Base=(grey(246), grey(239)), Window=grey(230), Shadow=grey(125), Highlight=grey(174),
        HighlightedText=grey(255), Link=((0, 140, 17), (0, 0, 238)),
        LinkVisited=((0, 140, 17), (82, 24, 139)), AlternateBase=grey(224),
        ToolTipBase=(255, 255, 220), ToolTipText=grey(0)),
    "DarkStyle": std(
        WindowText=(grey(230), grey(134)), Button=(grey(67), grey(81)), Light=(grey(147), grey(90)),
        Midlight=((129, 130, 132), (71, 72, 74)), Dark=grey(32), Mid=grey(61),
        Text=(grey(255), grey(134)), BrightText=(grey(227), grey(134)),
        ButtonText=(grey(255), grey(134)), Base=grey(66), Window=grey(45), Shadow=grey(64),
        Highlight=grey(130), HighlightedText=grey(255), Link=((123, 250, 126), (0, 0, 238)),
        LinkVisited=((123, 250, 126), (82, 24, 139)), AlternateBase=grey(90),
        ToolTipBase=(255, 255, 220), ToolTipText=(grey(24), grey(53))),
    "MidStyle": std(
        WindowText=(grey(230), grey(130)), Button=(grey(77), grey(66)), Light=(grey(137), grey(112)),
        Midlight=(grey(118), grey(87)), Dark=(grey(41), grey(47)), Mid=(grey(59), grey(66)),
        Text=(grey(255), grey(200)), BrightText=((224, 225, 227), grey(130)),
        ButtonText=(grey(255), grey(133)), Base=grey(106), Window=grey(74), Shadow=grey(96),
        Highlight=(grey(150), grey(148)), HighlightedText=grey(255),
        Link=((195, 252, 162), grey(182)), LinkVisited=((77, 131, 52), grey(139)),
        AlternateBase=grey(60), ToolTipBase=(255, 255, 220), ToolTipText=grey(20)),
    "ModernDarkShadow": std(
        Window=grey(47), Base=grey(63), WindowText=(grey(225), grey(105)), Text=(grey(255), grey(105)),
        Light=grey(96), Midlight=grey(96), Dark=grey(41), Mid=grey(52), Button=grey(47),
        ButtonText=(grey(255), grey(105)), HighlightedText=(grey(255), grey(105)), Highlight=grey(96),
        AlternateBase=grey(96), BrightText=(grey(255), grey(52)), Shadow=grey(102),
        Link=(100, 144, 177), LinkVisited=(100, 144, 177),
        ToolTipBase=((0, 120, 225), (255, 255, 220), (255, 255, 220)), ToolTipText=(grey(24), grey(53))),
    "ModernMidShadow": std(
        Window=grey(65), Base=grey(85), WindowText=(grey(255), grey(105)), Text=(grey(255), grey(105)),
        Light=grey(96), Midlight=grey(139), Dark=grey(41), Mid=grey(52), Button=grey(47),
        ButtonText=(grey(255), grey(105)), HighlightedText=(grey(255), grey(105)), Highlight=grey(127),
        AlternateBase=grey(127), BrightText=(grey(255), grey(127)), Shadow=grey(102),
        Link=((180, 220, 255), (200, 244, 255)), LinkVisited=(100, 144, 177),
        ToolTipBase=((0, 120, 225), (255, 255, 220), (255, 255, 220)), ToolTipText=(grey(24), grey(53))),
    "ModernLightShadow": std(
        Window=grey(199), Base=grey(243), WindowText=(grey(0), grey(150)), Text=(grey(0), grey(150)),
        Light=grey(96), Midlight=grey(109), Dark=grey(41), Mid=grey(183), Button=(grey(253), grey(240)),
        ButtonText=(grey(0), grey(150)), HighlightedText=(grey(0), grey(150)), Highlight=grey(224),
        AlternateBase=grey(255), BrightText=(grey(255), grey(127)), Shadow=grey(102),
        Link=(100, 144, 177), LinkVisited=(100, 144, 177),
        ToolTipBase=((0, 120, 225), (255, 255, 220), (255, 255, 220)), ToolTipText=(grey(24), grey(53))),
}
# The flat modern pair: ours to choose, a light one and a grey one.
STANDARD["ModernStyle"] = std(
    Window=grey(236), Base=grey(252), WindowText=(grey(20), grey(150)), Text=(grey(20), grey(150)),
    Light=grey(255), Midlight=grey(180), Dark=grey(120), Mid=grey(200), Button=(grey(245), grey(235)),
    ButtonText=(grey(20), grey(150)), HighlightedText=(grey(0), grey(150)), Highlight=grey(210),
    AlternateBase=grey(244), BrightText=grey(60), Shadow=grey(150),
    Link=(0, 102, 204), LinkVisited=(102, 51, 153), ToolTipBase=(255, 255, 220), ToolTipText=grey(0))
STANDARD["ModernGray"] = std(
    Window=grey(83), Base=grey(99), WindowText=(grey(235), grey(130)), Text=(grey(245), grey(130)),
    Light=grey(125), Midlight=grey(120), Dark=grey(55), Mid=grey(70), Button=grey(83),
    ButtonText=(grey(245), grey(130)), HighlightedText=(grey(255), grey(130)), Highlight=grey(120),
    AlternateBase=grey(110), BrightText=(grey(240), grey(120)), Shadow=grey(110),
    Link=(150, 200, 240), LinkVisited=(150, 200, 240), ToolTipBase=(255, 255, 220), ToolTipText=grey(24))

# ---------------------------------------------------------------- extended palettes
SKINNED_EXT = {
    # name: (OrvexStyle, DarkStyle, MidStyle); None = absent from that file
    "ToolButtonHighlight": ((81, 81, 91), grey(141), grey(13)),
    "MenuItemHighlight": ((81, 81, 91), grey(75), grey(46)),
    "Splitter1": ((255, 255, 255, 128),) * 3,
    "ColorWidget2Pen": ((200, 0, 0),) * 3,
    "ColorPalette1": ((0, 0, 0, 100),) * 3,
    "ColorPalette2": ((255, 255, 255, 155),) * 3,
    "ColorPaletteDelimiter": (grey(255),) * 3,
    "ColorPaletteInnerFrame": (grey(217),) * 3,
    "ColorPaletteGradient0": (grey(119), grey(80), grey(80)),
    "ColorPaletteGradient1": (grey(185),) * 3,
    "ColorPaletteGradient2": ((0, 0, 3, 0),) * 3,
    "TabLineHighlight": (grey(85), grey(179), grey(165)),
    "TabLineShadow": (grey(161), grey(96), grey(66)),
    "TabShadow": (grey(199), grey(70), grey(94)),
    "NavigatorTicks": (grey(136), grey(160), grey(160)),
    "IndicatorArrowBase": (grey(85), grey(194), grey(194)),
    "IndicatorArrowShadow": (grey(85), (121, 123, 126), grey(126)),
    "IndicatorArrowHidhlight": (grey(255),) * 3,
    "IndicatorArrowDisabled": (grey(200), grey(126), grey(126)),
    "SliderFrame": (grey(100), grey(41), grey(41)),
    "SliderArrow": (grey(100), (165, 166, 167), (224, 225, 227)),
    "TopBarBackground": (grey(106), grey(64), grey(64)),
    "ProgressBarBackground": (grey(200), grey(74), grey(74)),
    "ProgressBarItem": (grey(106), grey(136), grey(136)),
    "WindowBase": (grey(224), grey(45), grey(74)),
    "DualSliderMiddleArea": ((81, 81, 91), (129, 130, 133), grey(165)),
    "RGBSliderHandleColor": (grey(0),) * 3,
    "NotificationsNewsItemBackgroundColor": (grey(245), grey(76), grey(76)),
    "Button1": (None, grey(90), grey(96)),
    "Button2": (None, grey(56), grey(64)),
    "ViewportBackground": (None, grey(40), None),
    "HistoryDefaultColor": (grey(200), None, grey(90)),
    "WindowTitle": (grey(20), grey(220), grey(225)),
    "WindowBorder": (grey(112), grey(30), grey(40)),
    "OverlayEdge": ((0, 120, 215),) * 3,
    "OverlayTransparent": ((0, 120, 215, 60),) * 3,
    "TabBorder": (grey(150), grey(30), grey(40)),
    "ColorComponent1": (grey(120), grey(200), grey(200)),
    "ColorButton1": (grey(100), grey(30), grey(40)),
    "RulersBackground": (grey(220), grey(50), grey(70)),
    "RulersMarks": (grey(60), grey(180), grey(190)),
    "RulersMouseMark": ((200, 0, 0),) * 3,
    "RollupHeaderColor": (grey(205), grey(56), grey(84)),
    "RollupHeaderTextColor": (grey(10), grey(230), grey(230)),
    "HintText": (grey(20), grey(230), grey(230)),
    "HintBackground": ((255, 255, 220), grey(60), grey(90)),
    "ShadowEffectColor": ((0, 0, 0, 100),) * 3,
}


def extended_for_skinned(index):
    out = {}
    for name, vals in SKINNED_EXT.items():
        v = vals[index]
        if v is not None:
            out[name] = v
    return out


SHADOW_EXT = {
    # name: (ModernDarkShadow, ModernMidShadow, ModernLightShadow)
    "ButtonNormalColor": (grey(33), grey(75), grey(253)),
    "ButtonHoveredColor": (grey(33), grey(49), grey(245)),
    "ButtonClickedColor": (grey(20), grey(39), grey(20)),
    "ButtonCheckedColor": (grey(38), grey(39), grey(213)),
    "ButtonHoveredFrame": ((0, 113, 210),) * 3,
    "ButtonClickedFrame": ((2, 120, 220),) * 3,
    "ComboBoxFrameColor": (grey(93), grey(139), grey(109)),
    "OnKeyBoardFocusColor": ((0, 116, 214),) * 3,
    "ComboboxNormalColor": (grey(33), grey(75), grey(253)),
    "ComboboxHoveredColor": (grey(33), grey(49), grey(245)),
    "ComboboxClickedColor": (grey(20), grey(39), grey(213)),
    "SpinBoxBackgroundColor": (grey(33), grey(75), grey(255)),
    "SliderLeftColor": (grey(126), grey(126), grey(194)),
    "SliderRightColor": (grey(30), grey(30), grey(255)),
    "SliderHandleColor": (grey(196), grey(196), (130, 131, 131)),
    "SliderHandleFrameColor": (grey(196), grey(196), grey(150)),
    "SliderDisableHandleColor": (grey(61), grey(130), (113, 114, 114)),
    "SliderDisableHandleFrameColor": (grey(61), grey(130), grey(151)),
    "SliderArrow": ((224, 225, 227), grey(255), grey(0)),
    "SliderFrame": (grey(102),) * 3,
    "ScrollSliderColor": (grey(144),) * 3,
    "ToolButtonHighlight": (grey(33), grey(49), grey(152)),
    "MenuItemHighlight": (grey(96), (127, 127, 127, 127), (127, 127, 127, 127)),
    "ToolButtonBG": (grey(50), grey(75), grey(221)),
    "TooLButtonBorder": (grey(38), grey(75), grey(199)),
    "ActiveTabHeaderColor": (grey(47), grey(65), grey(199)),
    "TabRealBackgroundColor": (grey(63), grey(85), grey(243)),
    "TabBackgroundColor": (grey(47), grey(65), grey(199)),
    "TabSelectedTextColor": (grey(255), grey(255), grey(0)),
    "MenuAndComboboxSplittersColor": (grey(110),) * 3,
    "ToolBarBackground": (grey(63), grey(65), grey(199)),
    "FloatingDockFrameColor": (grey(108), grey(139), grey(109)),
    "DualSliderMiddleArea": (grey(126), grey(126), grey(194)),
    "ProductModeHoveredColor": (grey(215), grey(215), grey(255)),
    "SpinBoxShadowColor": ((0, 0, 0, 100),) * 3,
    "TopBarBackground": (grey(47), grey(65), grey(199)),
    "WindowBase": (grey(47), grey(65), grey(199)),
    "ViewportBackground": (grey(63), grey(85), grey(243)),
    "ShadowEffectColor": ((47, 47, 47, 128), (65, 65, 65, 128), (199, 199, 199, 128)),
    "Layers1": ((255, 0, 0),) * 3,
    "WindowBorder": (grey(93), grey(110), grey(130)),
    "WindowTitle": (grey(225), grey(255), grey(0)),
    "SpinBoxFrameColor": (grey(93), grey(139), grey(109)),
    "TabLineHighlight": (grey(96), grey(139), grey(109)),
    "TabLineShadow": (grey(41), grey(52), grey(183)),
    "TabShadow": (grey(52), grey(70), grey(183)),
    "TabBorder": (grey(96), grey(139), grey(109)),
    "IndicatorArrowBase": (grey(196), grey(220), grey(60)),
    "IndicatorArrowShadow": (grey(120), grey(140), grey(150)),
    "IndicatorArrowHidhlight": (grey(255), grey(255), grey(0)),
    "IndicatorArrowDisabled": (grey(105), grey(105), grey(150)),
    "NavigatorTicks": (grey(160), grey(170), grey(90)),
    "ProgressBarBackground": (grey(33), grey(75), grey(253)),
    "ProgressBarItem": ((0, 116, 214),) * 3,
    "NotificationsNewsItemBackgroundColor": (grey(63), grey(85), grey(243)),
    "RGBSliderHandleColor": (grey(0),) * 3,
    "BrushPresetUncheckedColor": (grey(63), grey(85), grey(243)),
    "RollupHeaderColor": (grey(56), grey(75), grey(210)),
    "RollupHeaderTextColor": (grey(225), grey(255), grey(0)),
    "ColorComponent1": (grey(96), grey(139), grey(109)),
    "ColorButton1": (grey(93), grey(139), grey(109)),
    "ColorPaletteDelimiter": (grey(255),) * 3,
    "ColorPaletteInnerFrame": (grey(93), grey(139), grey(109)),
    "ColorPaletteGradient0": (grey(80), grey(100), grey(160)),
    "ColorPaletteGradient1": (grey(120), grey(140), grey(200)),
    "ColorPaletteGradient2": (grey(80), grey(100), grey(160)),
    "ColorPalette1": ((0, 0, 0, 100),) * 3,
    "ColorPalette2": ((255, 255, 255, 155),) * 3,
    "ColorWidget2Pen": ((200, 0, 0),) * 3,
    "OverlayEdge": ((0, 116, 214),) * 3,
    "OverlayTransparent": ((0, 116, 214, 60),) * 3,
    "Splitter1": ((255, 255, 255, 60),) * 3,
    "HintText": (grey(225), grey(255), grey(0)),
    "HintBackground": (grey(33), grey(49), grey(253)),
    "RulersBackground": (grey(41), grey(52), grey(215)),
    "RulersMarks": (grey(160), grey(190), grey(60)),
    "RulersMouseMark": ((0, 116, 214),) * 3,
    "ComboBoxFrameColor2": None,
}
SHADOW_EXT.pop("ComboBoxFrameColor2")

MODERN_EXT = {
    # ModernStyle (light flat) and ModernGray
    "ButtonNormalColor": (grey(250), grey(90)), "ButtonHoveredColor": (grey(238), grey(104)),
    "ButtonClickedColor": (grey(220), grey(70)), "ButtonCheckedColor": (grey(226), grey(76)),
    "ComboBoxFrameColor": (grey(170), grey(120)), "OnKeyBoardFocusColor": ((0, 116, 214),) * 2,
    "SpinBoxBackgroundColor": (grey(255), grey(99)), "SpinBoxFrameColor": (grey(170), grey(120)),
    "SliderLeftColor": (grey(160), grey(140)), "SliderHandleColor": (grey(120), grey(210)),
    "SliderHandleFrameColor": (grey(100), grey(210)), "SliderDisableHandleColor": (grey(200), grey(100)),
    "SliderDisableHandleFrameColor": (grey(190), grey(100)), "SliderArrow": (grey(60), grey(230)),
    "SliderFrame": (grey(150), grey(60)), "ScrollSliderColor": (grey(190), grey(140)),
    "ToolButtonHighlight": (grey(200), grey(110)), "MenuItemHighlight": (grey(215), grey(110)),
    "TooLButtonBorder": (grey(180), grey(70)), "ActiveTabHeaderColor": (grey(236), grey(83)),
    "TabSelectedTextColor": (grey(0), grey(255)), "MenuAndComboboxSplittersColor": (grey(190), grey(110)),
    "FloatingDockFrameColor": (grey(160), grey(120)), "DualSliderMiddleArea": (grey(160), grey(140)),
    "ProductModeHoveredColor": (grey(255), grey(230)), "TopBarBackground": (grey(220), grey(70)),
    "WindowBase": (grey(236), grey(83)), "ViewportBackground": (grey(200), grey(60)),
    "WindowBorder": (grey(160), grey(60)), "WindowTitle": (grey(20), grey(235)),
    "TabLineHighlight": (grey(170), grey(120)), "TabLineShadow": (grey(220), grey(60)),
    "TabShadow": (grey(225), grey(75)), "TabBorder": (grey(170), grey(120)),
    "IndicatorArrowBase": (grey(60), grey(220)), "IndicatorArrowShadow": (grey(140), grey(140)),
    "IndicatorArrowHidhlight": (grey(0), grey(255)), "IndicatorArrowDisabled": (grey(170), grey(120)),
    "NavigatorTicks": (grey(120), grey(170)), "ProgressBarBackground": (grey(250), grey(90)),
    "ProgressBarItem": ((0, 116, 214),) * 2, "NotificationsNewsItemBackgroundColor": (grey(250), grey(99)),
    "RGBSliderHandleColor": (grey(0),) * 2, "BrushPresetUncheckedColor": (grey(252), grey(99)),
    "TabBackgroundColor": (grey(236), grey(83)), "TabRealBackgroundColor": (grey(252), grey(99)),
    "ToolBarBackground": (grey(236), grey(83)), "ToolButtonBG": (grey(245), grey(90)),
    "ComboboxNormalColor": (grey(250), grey(90)), "ComboboxHoveredColor": (grey(238), grey(104)),
    "ComboboxClickedColor": (grey(220), grey(70)), "SliderRightColor": (grey(230), grey(60)),
    "ButtonHoveredFrame": ((0, 113, 210),) * 2, "ButtonClickedFrame": ((2, 120, 220),) * 2,
    "Layers1": ((255, 0, 0),) * 2, "ColorPaletteDelimiter": (grey(255),) * 2,
    "ColorWidget2Pen": ((200, 0, 0),) * 2, "RollupHeaderColor": (grey(215), grey(70)),
    "RollupHeaderTextColor": (grey(10), grey(235)),
}


def extended_for(style):
    if style in ("OrvexStyle", "DarkStyle", "MidStyle"):
        return extended_for_skinned(("OrvexStyle", "DarkStyle", "MidStyle").index(style))
    if style in ("ModernStyle", "ModernGray"):
        i = ("ModernStyle", "ModernGray").index(style)
        return {k: v[i] for k, v in MODERN_EXT.items()}
    i = ("ModernDarkShadow", "ModernMidShadow", "ModernLightShadow").index(style)
    return {k: v[i] for k, v in SHADOW_EXT.items()}


def rgb_text(c, alpha=False):
    parts = list(c[:3])
    if alpha:
        parts.append(c[3] if len(c) > 3 else 255)
    return ";".join(str(p) for p in parts)


def write(path, data, mode="w"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, mode) as f:
        f.write(data)


def palettes(style):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<!DOCTYPE palette>", '<palette version="1.0">']
    for role in ROLES:
        a, i, d = STANDARD[style][role]
        lines.append('  <color name="%s" active="%s" inactive="%s" disabled="%s"/>'
                     % (role, rgb_text(a), rgb_text(i), rgb_text(d)))
    lines.append("</palette>")
    standard = "\n".join(lines) + "\n"
    ext = extended_for(style)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<!DOCTYPE palette>", '<palette version="1.0">']
    for name in EXTENDED:
        if name in ext:
            lines.append('  <color name="%s" active="%s"/>' % (name, rgb_text(ext[name], True)))
    lines.append("</palette>")
    return {"Standard.palette": standard, "Extended.palette": "\n".join(lines) + "\n"}


# ---------------------------------------------------------------- pictures
def hexc(c):
    s = "#%02x%02x%02x" % tuple(c[:3])
    return s


def svg(w, h, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n</svg>\n'
            % (w, h, w, h, body))


def scheme(style):
    pal = STANDARD[style]
    window = pal["Window"][0]
    text = pal["WindowText"][0]
    dark = sum(window) / 3 < 128
    accent = (0, 116, 214)
    return {
        "window": window,
        "fg": text,
        "fg_hover": (255, 255, 255) if dark else (0, 0, 0),
        "fg_clicked": accent,
        "fg_disabled": pal["WindowText"][2],
        "box": pal["Base"][0],
        "frame": pal["Midlight"][0] if not dark else tuple(min(255, v + 40) for v in pal["Midlight"][0]),
        "accent": accent,
        "hover_bg": tuple(min(255, v + 25) for v in window) if dark else tuple(max(0, v - 25) for v in window),
        "clicked_bg": tuple(max(0, v - 15) for v in window) if dark else tuple(max(0, v - 45) for v in window),
        "close_bg": (200, 40, 40),
        "dark": dark,
    }


STATES = ["", "-hovered", "-clicked", "-disabled"]


def checkbox(sc, kind, state):
    size = 14
    frame = {"": sc["frame"], "-hovered": sc["accent"], "-clicked": sc["accent"],
             "-disabled": sc["fg_disabled"]}[state]
    fill = sc["box"] if state != "-clicked" else sc["clicked_bg"]
    mark = sc["fg"] if state != "-disabled" else sc["fg_disabled"]
    body = ('<rect x="0.5" y="0.5" width="13" height="13" rx="2" fill="%s" stroke="%s"/>'
            % (hexc(fill), hexc(frame)))
    if kind == "checked":
        body += ('\n<path d="M3.2 7.2 L6 10 L10.8 4.2" fill="none" stroke="%s" stroke-width="1.8" '
                 'stroke-linecap="round" stroke-linejoin="round"/>' % hexc(mark))
    elif kind == "partial":
        body += '\n<rect x="3.5" y="6" width="7" height="2" fill="%s"/>' % hexc(mark)
    return svg(size, size, body)


def radiobutton(sc, kind, state):
    frame = {"": sc["frame"], "-hovered": sc["accent"], "-clicked": sc["accent"],
             "-disabled": sc["fg_disabled"]}[state]
    fill = sc["box"] if state != "-clicked" else sc["clicked_bg"]
    mark = sc["fg"] if state != "-disabled" else sc["fg_disabled"]
    body = '<circle cx="7" cy="7" r="6.5" fill="%s" stroke="%s"/>' % (hexc(fill), hexc(frame))
    if kind == "checked":
        body += '\n<circle cx="7" cy="7" r="3" fill="%s"/>' % hexc(mark)
    return svg(14, 14, body)


def caption_button(sc, kind, state):
    # 16x16 glyph cells: minimise, maximise, restore, close
    col = {"": sc["fg"], "-hovered": sc["fg_hover"], "-clicked": sc["fg_hover"],
           "-disabled": sc["fg_disabled"]}[state]
    bg = ""
    if state in ("-hovered", "-clicked"):
        c = sc["close_bg"] if kind == "closew" else (sc["hover_bg"] if state == "-hovered" else sc["clicked_bg"])
        if kind == "closew" and state == "-clicked":
            c = (160, 20, 20)
        bg = '<rect width="16" height="16" rx="2" fill="%s"/>\n' % hexc(c)
    s = 'fill="none" stroke="%s" stroke-width="1.2"' % hexc(col)
    if kind == "minw":
        g = '<line x1="4" y1="11.5" x2="12" y2="11.5" %s/>' % s
    elif kind == "maxw":
        g = '<rect x="4.5" y="4.5" width="7" height="7" %s/>' % s
    elif kind == "restoresize":
        g = ('<rect x="4.5" y="6.5" width="6" height="5" %s/>\n'
             '<path d="M6.5 6.5 V4.5 H12.5 V9.5 H10.5" %s/>' % (s, s))
    else:
        g = '<path d="M4.5 4.5 L11.5 11.5 M11.5 4.5 L4.5 11.5" %s/>' % s
    return svg(16, 16, bg + g)


def arrow_down(color, w=10, h=6):
    return svg(w, h, '<path d="M0.5 0.5 L%g %g L%g 0.5" fill="none" stroke="%s" stroke-width="1.4" '
                     'stroke-linecap="round" stroke-linejoin="round"/>' % (w / 2, h - 1, w - 0.5, hexc(color)))


def dropper(st, c, tone):
    return ('<path d="M10 2.5 L13.5 6 L11.5 8 L8 4.5 Z M9 5.5 L4.5 10 L6 11.5 L10.5 7" %s/>'
            '<circle cx="3.8" cy="12.2" r="2.2" fill="%s" stroke="%s" stroke-width="1"/>' % (st, tone, c))


def point_dropper(st, c):
    # The dropper over a plus: sampling adds a point.
    return ('<path d="M10 2.5 L13.5 6 L11.5 8 L8 4.5 Z M9 5.5 L4.5 10 L6 11.5 L10.5 7" %s/>'
            '<path d="M3.8 9.6 V14.8 M1.2 12.2 H6.4" %s/>' % (st, st))


def glyph_icon(kind, col, size=16):
    c = hexc(col)
    st = 'fill="none" stroke="%s" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round"' % c
    f = 'fill="%s"' % c
    frame = ('<rect x="2.5" y="2.5" width="11" height="11" fill="none" stroke="%s" stroke-width="1" '
             'stroke-dasharray="1.5 1.5"/>' % c)
    G = {
        "add": '<path d="M8 3 V13 M3 8 H13" %s/>' % st,
        "delete": '<path d="M4 5 H12 M6.5 5 V3.5 H9.5 V5 M5 5 L5.7 13 H10.3 L11 5" %s/>' % st,
        "load": '<path d="M2.5 5 V12.5 H13.5 V6.5 H7.5 L6 5 Z M8 8 V12 M6 10 L8 12 L10 10" %s/>' % st,
        "save": '<path d="M3 3 H11 L13 5 V13 H3 Z M5.5 3 V6 H10 V3 M5.5 13 V9.5 H10.5 V13" %s/>' % st,
        "eyedropper": '<path d="M10 2.5 L13.5 6 L11.5 8 L8 4.5 Z M9 5.5 L3.5 11 V12.5 H5 L10.5 7" %s/>' % st,
        "cancel": '<path d="M4 4 L12 12 M12 4 L4 12" %s/>' % st,
        # the sample colours of the levels and curves panels: the dropper with a tip of its tone
        "black-eyedropper": dropper(st, c, "#000000"),
        "gray-eyedropper": dropper(st, c, "#808080"),
        "white-eyedropper": dropper(st, c, "#ffffff"),
        "point-eyedropper": point_dropper(st, c),
        "menu_c": '<path d="M3 4.5 H13 M3 8 H13 M3 11.5 H13" %s/>' % st,
        "menuFO": '<path d="M4 6 L8 10 L12 6" %s/>' % st,
        "expander": '<path d="M4 4 L8 8 L4 12 M9 4 L13 8 L9 12" %s/>' % st,
        "expand_to_left": '<path d="M10 3 L5 8 L10 13" %s/>' % st,
        "expand_to_right": '<path d="M6 3 L11 8 L6 13" %s/>' % st,
        "expand_to_top": '<path d="M3 10 L8 5 L13 10" %s/>' % st,
        "expand_to_bottom": '<path d="M3 6 L8 11 L13 6" %s/>' % st,
        "to_parent": '<path d="M2.5 5 V12.5 H13.5 V6.5 H7.5 L6 5 Z M8 12 V8 M6 10 L8 8 L10 10" %s/>' % st,
        "new_folder": '<path d="M2.5 5 V12.5 H13.5 V6.5 H7.5 L6 5 Z M8 8 V12 M6 10 H10" %s/>' % st,
        "view_detail": '<path d="M3 4 H13 M3 7 H13 M3 10 H13 M3 13 H13" %s/>' % st,
        "view_thumb": ('<rect x="3" y="3" width="4" height="4" %s/><rect x="9" y="3" width="4" height="4" %s/>'
                       '<rect x="3" y="9" width="4" height="4" %s/><rect x="9" y="9" width="4" height="4" %s/>'
                       % (st, st, st, st)),
        "view_list": ('<circle cx="4" cy="4.5" r="1" %s/><circle cx="4" cy="8" r="1" %s/><circle cx="4" cy="11.5" r="1" %s/>'
                      '<path d="M7 4.5 H13 M7 8 H13 M7 11.5 H13" %s/>' % (f, f, f, st)),
        "arrow_back": '<path d="M13 8 H3.5 M7.5 4 L3.5 8 L7.5 12" %s/>' % st,
        "arrow_forward": '<path d="M3 8 H12.5 M8.5 4 L12.5 8 L8.5 12" %s/>' % st,
        # the history's checkpoints: a flag on its pole
        "checkpoint": '<path d="M4 14.5 V2 M4 2.5 H12.5 L10.5 5.5 L12.5 8.5 H4" %s/>' % st,
        # the guide lines' kinds: vertical, horizontal and oblique, each through a dashed frame
        "guide_x": '%s<path d="M8 1 V15" %s/>' % (frame, st),
        "guide_y": '%s<path d="M1 8 H15" %s/>' % (frame, st),
        "guide_a": '%s<path d="M1.5 14.5 L14.5 1.5" %s/>' % (frame, st),
        # the adjustments, as the history names their steps
        "BlackAndWhite": '<circle cx="8" cy="8" r="5.5" %s/><path d="M8 2.5 A5.5 5.5 0 0 0 8 13.5 Z" %s/>' % (st, f),
        "BrightnessContrast": ('<circle cx="8" cy="8" r="2.5" %s/><path d="M8 1.5 V3.5 M8 12.5 V14.5 M1.5 8 H3.5 '
                               'M12.5 8 H14.5 M3.4 3.4 L4.8 4.8 M11.2 11.2 L12.6 12.6 M3.4 12.6 L4.8 11.2 '
                               'M11.2 4.8 L12.6 3.4" %s/>' % (st, st)),
        "ColorBalance": '<path d="M8 2.5 V13.5 M5 13.5 H11 M2.5 5 H13.5 M2.5 5 L1 9 H4 Z M13.5 5 L12 9 H15 Z" %s/>' % st,
        "Curves": '<rect x="2.5" y="2.5" width="11" height="11" %s/><path d="M2.5 13.5 C9.5 13.5 6.5 2.5 13.5 2.5" %s/>' % (st, st),
        "Exposure": ('<rect x="2.5" y="2.5" width="11" height="11" %s/><path d="M13.5 2.5 L2.5 13.5 Z" %s/>'
                     '<path d="M4 5.5 H7 M5.5 4 V7 M9 10.5 H12" %s/>' % (st, st, st)),
        "GradientMapNoise": ('<rect x="2.5" y="4.5" width="11" height="7" %s/><path d="M4.5 6.5 H5.5 M8 6.5 H9 M6 9.5 H7 '
                             'M10.5 9 H11.5 M4.5 9.5 H5 M9 8 H9.5" %s/>' % (st, st)),
        "GradientMapSolid": ('<defs><linearGradient id="m"><stop offset="0" stop-color="%s"/><stop offset="1" '
                             'stop-color="%s" stop-opacity="0"/></linearGradient></defs>'
                             '<rect x="2.5" y="4.5" width="11" height="7" fill="url(#m)" stroke="%s" stroke-width="1.4"/>'
                             % (c, c, c)),
        "HueSaturation": '<path d="M8 2 C11 6 12.5 8 12.5 10 A4.5 4.5 0 0 1 3.5 10 C3.5 8 5 6 8 2 Z" %s/>' % st,
        "Invert": '<rect x="2.5" y="2.5" width="11" height="11" %s/><path d="M13.5 2.5 V13.5 H2.5 Z" %s/>' % (st, f),
        "LUT3D": '<path d="M8 2 L13.5 5 V11 L8 14 L2.5 11 V5 Z M2.5 5 L8 8 L13.5 5 M8 8 V14" %s/>' % st,
        "Levels": '<path d="M1.5 11 L5 5 L8 8.5 L10.5 3 L14.5 11 Z" %s/><path d="M2 14.5 L3 13 L4 14.5 Z M7 14.5 L8 13 '
                  'L9 14.5 Z M12 14.5 L13 13 L14 14.5 Z" %s/>' % (st, f),
        "PhotoFilter": '<circle cx="8" cy="8" r="5.5" %s/><circle cx="8" cy="8" r="2.5" %s/>' % (st, st),
        "Posterize": '<path d="M2.5 13.5 V10.5 H6 V7 H9.5 V3.5 H13.5 V13.5 Z" %s/>' % st,
        "SelectiveColor": ('<circle cx="8" cy="5.5" r="3" %s/><circle cx="5.5" cy="10" r="3" %s/>'
                           '<circle cx="10.5" cy="10" r="3" %s/>' % (st, st, st)),
        "Threshold": '<rect x="2.5" y="2.5" width="11" height="11" %s/><rect x="2.5" y="2.5" width="5.5" height="11" %s/>'
                     % (st, f),
        "VibranceSaturation": '<path d="M2 3.5 H14 L8 13.5 Z M5 6.5 H11" %s/>' % st,
        # the batch dialog's button for the save format's options: a gear
        "settings": ('<circle cx="8" cy="8" r="2.2" %s/><path d="M8 1.5 V4 M8 12 V14.5 M1.5 8 H4 M12 8 H14.5 '
                     'M3.4 3.4 L5.2 5.2 M10.8 10.8 L12.6 12.6 M3.4 12.6 L5.2 10.8 M10.8 5.2 L12.6 3.4" %s/>'
                     % (st, st)),
    }
    G.update(print_arrows(st, f))
    return svg(size, size, G[kind])


ADJUSTMENTS = [
    "BlackAndWhite", "BrightnessContrast", "ColorBalance", "Curves", "Exposure", "GradientMapNoise",
    "GradientMapSolid", "HueSaturation", "Invert", "LUT3D", "Levels", "PhotoFilter", "Posterize",
    "SelectiveColor", "Threshold", "VibranceSaturation",
]


def print_arrows(st, f):
    """The print dialog's nine position buttons, row by row: the eight arrows and the centre dot."""
    out = {}
    for i in range(9):
        dx, dy = i % 3 - 1, i // 3 - 1
        if dx == 0 and dy == 0:
            out["arrow_5"] = '<circle cx="8" cy="8" r="3" %s/>' % f
            continue
        # a shaft from the centre outwards and a head at its end, on a 16 x 16 cell
        tx, ty = 8 + 5.5 * dx, 8 + 5.5 * dy
        sx, sy = 8 - 4.5 * dx, 8 - 4.5 * dy
        if dx and dy:
            head = "M%g %g L%g %g L%g %g" % (tx - 5 * dx, ty, tx, ty, tx, ty - 5 * dy)
        elif dx:
            head = "M%g %g L%g %g L%g %g" % (tx - 4 * dx, ty - 4, tx, ty, tx - 4 * dx, ty + 4)
        else:
            head = "M%g %g L%g %g L%g %g" % (tx - 4, ty - 4 * dy, tx, ty, tx + 4, ty - 4 * dy)
        out["arrow_%d" % (i + 1)] = '<path d="M%g %g L%g %g %s" %s/>' % (sx, sy, tx, ty, head, st)
    return out


def print_orientation(col, landscape):
    """The print dialog's orientation indicator: a page with its lines, upright or lying."""
    c = hexc(col)
    st = 'fill="none" stroke="%s" stroke-width="1.4" stroke-linejoin="round"' % c
    if landscape:
        page = '<path d="M1.5 3.5 H11.5 L14.5 6.5 V12.5 H1.5 Z M11.5 3.5 V6.5 H14.5" %s/>' % st
        lines = '<path d="M4 8 H12 M4 10.5 H12" %s/>' % st
    else:
        page = '<path d="M3.5 1.5 H9.5 L12.5 4.5 V14.5 H3.5 Z M9.5 1.5 V4.5 H12.5" %s/>' % st
        lines = '<path d="M5.5 7.5 H10.5 M5.5 10 H10.5 M5.5 12.5 H10.5" %s/>' % st
    return svg(16, 16, page + lines)


# The fill and stroke panels of vector layers: paint modes, gradient shapes, caps, joins and
# line styles, drawn on a 26 x 26 grid.
FILTER_ICONS = [
    "select_no_color_mode", "select_solid_mode", "select_gradient_mode",
    "Gradient/gradient_linear", "Gradient/gradient_radial", "Gradient/gradient_angle",
    "Gradient/gradient_reflected", "Gradient/gradient_diamond", "Gradient/reverse_gradient",
    "flat_cap", "square_cap", "round_cap", "miter_join", "bevel_join", "round_join",
    "stroke_line", "stroke_dash", "stroke_dot", "stroke_dash_dot", "stroke_dash_dot_dot",
]


def filter_icon(name, col):
    c = hexc(col)
    kind = name.split("/")[-1]
    line = 'fill="none" stroke="%s" stroke-width="1.5"' % c
    grad = ('<defs><linearGradient id="g" x1="0" x2="1" y1="0" y2="0"><stop offset="0" stop-color="%s"/>'
            '<stop offset="1" stop-color="%s" stop-opacity="0"/></linearGradient>'
            '<linearGradient id="r" x1="0" x2="1"><stop offset="0" stop-color="%s" stop-opacity="0"/>'
            '<stop offset="0.5" stop-color="%s"/><stop offset="1" stop-color="%s" stop-opacity="0"/>'
            '</linearGradient><radialGradient id="c"><stop offset="0" stop-color="%s"/>'
            '<stop offset="1" stop-color="%s" stop-opacity="0"/></radialGradient></defs>' % ((c,) * 7))
    thick = 'fill="none" stroke="%s" stroke-opacity="0.45" stroke-width="8"' % c
    centre = 'fill="none" stroke="%s" stroke-width="1"' % c
    dash = {"stroke_line": "", "stroke_dash": "6 3", "stroke_dot": "2 3", "stroke_dash_dot": "6 3 2 3",
            "stroke_dash_dot_dot": "6 2 2 2 2 2"}
    G = {
        "select_no_color_mode": '<rect x="5" y="5" width="16" height="16" %s/><path d="M5 21 L21 5" %s/>' % (line, line),
        "select_solid_mode": '<rect x="5" y="5" width="16" height="16" fill="%s"/>' % c,
        "select_gradient_mode": '%s<rect x="5" y="5" width="16" height="16" fill="url(#g)" stroke="%s"/>' % (grad, c),
        "gradient_linear": '%s<rect x="4" y="4" width="18" height="18" fill="url(#g)" stroke="%s"/>' % (grad, c),
        "gradient_radial": '%s<rect x="4" y="4" width="18" height="18" fill="url(#c)" stroke="%s"/>' % (grad, c),
        "gradient_angle": ('<rect x="4" y="4" width="18" height="18" %s/>'
                           '<path d="M13 13 L22 13 A9 9 0 0 0 13 4 Z" fill="%s"/>'
                           '<path d="M13 13 L13 4 A9 9 0 0 0 4 13 Z" fill="%s" fill-opacity="0.66"/>'
                           '<path d="M13 13 L4 13 A9 9 0 0 0 13 22 Z" fill="%s" fill-opacity="0.33"/>' % (line, c, c, c)),
        "gradient_reflected": '%s<rect x="4" y="4" width="18" height="18" fill="url(#r)" stroke="%s"/>' % (grad, c),
        "gradient_diamond": '%s<path d="M13 3 L23 13 L13 23 L3 13 Z" fill="url(#c)" stroke="%s"/>' % (grad, c),
        "reverse_gradient": ('<path d="M5 9 H20 M16 5 L20 9 L16 13 M21 17 H6 M10 13 L6 17 L10 21" %s '
                             'stroke-linecap="round" stroke-linejoin="round"/>' % line),
        "flat_cap": '<path d="M4 13 H17" %s stroke-linecap="butt"/><path d="M4 13 H17" %s/>' % (thick, centre),
        "square_cap": '<path d="M4 13 H17" %s stroke-linecap="square"/><path d="M4 13 H17" %s/>' % (thick, centre),
        "round_cap": '<path d="M4 13 H17" %s stroke-linecap="round"/><path d="M4 13 H17" %s/>' % (thick, centre),
        "miter_join": '<path d="M6 22 V8 H22" %s stroke-linejoin="miter"/><path d="M6 22 V8 H22" %s/>' % (thick, centre),
        "bevel_join": '<path d="M6 22 V8 H22" %s stroke-linejoin="bevel"/><path d="M6 22 V8 H22" %s/>' % (thick, centre),
        "round_join": '<path d="M6 22 V8 H22" %s stroke-linejoin="round"/><path d="M6 22 V8 H22" %s/>' % (thick, centre),
    }
    if kind in dash:
        extra = ' stroke-dasharray="%s"' % dash[kind] if dash[kind] else ""
        return svg(26, 26, '<path d="M2 13 H24" fill="none" stroke="%s" stroke-width="2.5"%s/>' % (c, extra))
    return svg(26, 26, G[kind])


# The retouching tools of the palette and the few buttons around it, drawn on a 24 x 24 grid:
# outlines in the state's colour, the checked state in the accent colour with a light fill.
TOOL_ICONS = [
    "tools/smart_brush", "tools/ns_shield", "tools/erase", "tools/paint_bucket", "tools/magic_wand",
    "tools/ns_linepen", "tools/ns_locrun", "tools/ns_patch", "tools/spot_remover", "tools/history_brush",
    "tools/clone_stamp", "tools/healing_stamp", "tools/hand", "tools/zoom", "tools/crop", "tools/run",
    "tools/rotate_crop", "skin/palette-button-minus", "skin/palette-button-plus", "topbar/notifications",
]


def tool_icon(name, col, checked=False):
    c = hexc(col)
    kind = name.split("/")[-1]
    st = 'fill="none" stroke="%s" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"' % c
    fill = 'fill="%s" fill-opacity="0.35"' % c if checked else 'fill="none"'
    body = '%s stroke="%s" stroke-width="1.6" stroke-linejoin="round"' % (fill, c)
    f = 'fill="%s"' % c
    bold = st.replace('stroke-width="1.6"', 'stroke-width="2.4"')
    G = {
        "smart_brush": ('<path d="M20 3 L11 12" %s/><path d="M11 12 C8 11 5 13 5.5 16 C6 19 3.5 20 3 20.5 '
                        'C7 21.5 12.5 20 12 14.5 Z" %s/>' % (st, body)),
        "ns_shield": ('<path d="M12 3 L19.5 5.5 V11 C19.5 15.5 16.5 19 12 21 C7.5 19 4.5 15.5 4.5 11 V5.5 Z" %s/>'
                      '<path d="M8.5 12 L11 14.5 L15.5 9.5" %s/>' % (body, st)),
        "erase": ('<path d="M14.5 4 L20.5 10 L11 19.5 H6.5 L3.5 16.5 Z" %s/><path d="M9 9.5 L15 15.5 M11 19.5 H20.5" %s/>'
                  % (body, st)),
        "paint_bucket": ('<path d="M10 3.5 L18.5 12 L12 18.5 L3.5 10 Z" %s/><path d="M3.5 10 H16.5" %s/>'
                         '<path d="M20 14 C21.5 16.5 21.5 18.5 20 18.5 C18.5 18.5 18.5 16.5 20 14 Z" %s/>'
                         % (body, st, f)),
        "magic_wand": ('<path d="M4 20 L14 10" %s/><path d="M17 2.5 V6.5 M15 4.5 H19 M20.5 9 V11.5 '
                       'M19.25 10.25 H21.75 M10 3.5 V5.5 M9 4.5 H11" %s/>' % (bold, st)),
        "ns_linepen": ('<path d="M3 17 C6 11 9 21 13 15 S18 9 21 11" %s/><path d="M3 7 H11" %s stroke-dasharray="2 2"/>'
                       % (st, st)),
        "ns_locrun": ('<circle cx="12" cy="12" r="8.5" %s/><path d="M10 8.5 L15.5 12 L10 15.5 Z" %s/>' % (st, f)),
        "ns_patch": ('<rect x="3" y="3" width="8" height="8" %s stroke-dasharray="2 1.6"/><rect x="13" y="13" width="8" '
                     'height="8" %s/><path d="M9.5 14.5 L14.5 9.5 M11 9.5 H14.5 V13" %s/>' % (st, body, st)),
        "spot_remover": ('<circle cx="12" cy="12" r="7.5" %s stroke-dasharray="3 2"/><circle cx="12" cy="12" r="2.5" %s/>'
                         % (st, f)),
        "history_brush": ('<path d="M20 3 L12.5 10.5" %s/><path d="M12.5 10.5 C10 10 8 11.5 8.5 14 C9 16 7 17 6.5 17.5 '
                          'C10 18.5 14 17 13.5 12.5 Z" %s/><path d="M4.5 12 A8 8 0 1 0 7 5.5 M4 3 V7 H8" %s/>'
                          % (st, body, st)),
        "clone_stamp": ('<path d="M9.5 3.5 H14.5 V9 L17 12 H7 L9.5 9 Z" %s/><path d="M4.5 12 H19.5 V16 H4.5 Z" %s/>'
                        '<path d="M6 19.5 H18" %s/>' % (body, body, st)),
        "healing_stamp": ('<path d="M3.5 15.5 L15.5 3.5 L20.5 8.5 L8.5 20.5 Z" %s/><path d="M9.5 9.5 L14.5 14.5" %s/>'
                          '<circle cx="11" cy="13" r="0.9" %s/><circle cx="13" cy="11" r="0.9" %s/>'
                          % (body, st, f, f)),
        "hand": ('<path d="M7 13 V6 A1.5 1.5 0 0 1 10 6 V11 M10 11 V4.5 A1.5 1.5 0 0 1 13 4.5 V11 M13 11 V5.5 A1.5 1.5 0 '
                 '0 1 16 5.5 V11.5 M16 11.5 V8 A1.5 1.5 0 0 1 19 8 V14 C19 18 16.5 21 12.5 21 C9 21 7.5 19 5.5 16 L3.8 '
                 '13 A1.4 1.4 0 0 1 6.2 11.6 L7 13" %s/>' % st),
        "zoom": ('<circle cx="10" cy="10" r="6.5" %s/><path d="M15 15 L20.5 20.5" %s/>'
                 '<path d="M7 10 H13 M10 7 V13" %s/>' % (body, bold, st)),
        "crop": '<path d="M6 2.5 V18 H21.5 M2.5 6 H18 V21.5" %s/>' % st,
        # the crop frame's aspect turned a quarter: the frame with a quarter-turn arrow over its corner
        "rotate_crop": ('<path d="M5 3 V15 H17 M2.5 5.5 H14.5 V17.5" %s/><path d="M11 21 A8.5 8.5 0 0 0 21 11" %s/>'
                        '<path d="M17.8 12.6 L21 9.8 L23 13.6" %s/>' % (st, st, st)),
        "run": '<path d="M7 4.5 L19 12 L7 19.5 Z" %s/>' % body,
        "palette-button-minus": '<path d="M6 12 H18" %s/>' % st,
        "palette-button-plus": '<path d="M6 12 H18 M12 6 V18" %s/>' % st,
        "notifications": ('<path d="M6 17 V11 A6 6 0 0 1 18 11 V17 L19.5 18.5 H4.5 Z" %s/><path d="M10 20.5 H14" %s/>'
                          % (body, st)),
    }
    return svg(24, 24, G[kind])


def message_icon(kind):
    col = {"MessageBoxInformation": (0, 116, 214), "MessageBoxWarning": (230, 160, 0),
           "MessageBoxCritical": (210, 40, 40), "MessageBoxQuestion": (0, 116, 214)}[kind]
    c = hexc(col)
    if kind == "MessageBoxWarning":
        shape = '<path d="M16 3 L30 28 H2 Z" fill="%s"/>' % c
        mark = ('<rect x="14.5" y="11" width="3" height="10" fill="#ffffff"/>'
                '<rect x="14.5" y="23" width="3" height="3" fill="#ffffff"/>')
    else:
        shape = '<circle cx="16" cy="16" r="14" fill="%s"/>' % c
        if kind == "MessageBoxInformation":
            mark = ('<rect x="14.5" y="13" width="3" height="11" fill="#ffffff"/>'
                    '<rect x="14.5" y="8" width="3" height="3" fill="#ffffff"/>')
        elif kind == "MessageBoxCritical":
            mark = '<path d="M10.5 10.5 L21.5 21.5 M21.5 10.5 L10.5 21.5" stroke="#ffffff" stroke-width="3"/>'
        else:
            mark = ('<path d="M11.5 12.5 A4.5 4.5 0 1 1 16 17 V19.5" fill="none" stroke="#ffffff" stroke-width="3"/>'
                    '<rect x="14.5" y="22" width="3" height="3" fill="#ffffff"/>')
    return svg(32, 32, shape + mark)


def png(width, height, rows, palette=None):
    """rows: list of lists of palette indices (palette given) or RGBA tuples."""
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)
    raw = b""
    if palette is not None:
        ihdr = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
        for r in rows:
            raw += b"\0" + bytes(r)
        plte = b"".join(bytes(c[:3]) for c in palette)
        trns = bytes(c[3] if len(c) > 3 else 255 for c in palette)
        body = chunk(b"IHDR", ihdr) + chunk(b"PLTE", plte) + chunk(b"tRNS", trns)
    else:
        ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
        for r in rows:
            raw += b"\0" + b"".join(bytes(p) for p in r)
        body = chunk(b"IHDR", ihdr)
    body += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    return b"\x89PNG\r\n\x1a\n" + body


def handle_png():
    # 6x6: two grip dots; colour table entries 1..3 are replaced by the style at drawing time.
    p = [(0, 0, 0, 0), (80, 80, 80, 170), (160, 160, 160, 170), (240, 240, 240, 255)]
    rows = [[0] * 6 for _ in range(6)]
    for (x, y) in ((1, 1), (4, 4)):
        rows[y][x] = 1
        rows[y][x + 1] = 2
        rows[y + 1][x] = 2
        rows[y + 1][x + 1] = 3
    return png(6, 6, rows, p)


def handle_simple_png():
    p = [(0, 0, 0, 0), (80, 80, 80, 170), (160, 160, 160, 170), (240, 240, 240, 255)]
    rows = [[1, 2], [2, 3]]
    return png(2, 2, rows, p)


def grip_png(col):
    rows = [[(0, 0, 0, 0)] * 16 for _ in range(16)]
    for i in range(3):
        for j in range(3 - i):
            x = 13 - 4 * j
            y = 13 - 4 * i
            for dx in (0, 1):
                for dy in (0, 1):
                    rows[y + dy][x + dx] = tuple(col) + (255,)
    return png(16, 16, rows)


def old_style_pngs():
    blue = [(70, 90, 120), (90, 112, 145), (110, 134, 168), (124, 148, 182),
            (124, 148, 182), (110, 134, 168), (90, 112, 145), (70, 90, 120)]
    greyc = [(170, 170, 170), (196, 196, 196), (214, 214, 214), (226, 226, 226),
             (226, 226, 226), (214, 214, 214), (196, 196, 196), (170, 170, 170)]
    def strip(cols, w):
        return [[tuple(c) + (255,)] * w for c in cols]
    left = [[(120, 120, 120, 255), tuple(blue[i]) + (255,)] for i in range(8)]
    right = [[tuple(greyc[i]) + (255,), (120, 120, 120, 255)] for i in range(8)]
    handle = [[(235, 235, 235, 255)] * 3] + [[(70, 70, 70, 255)] * 3 for _ in range(6)] + [[(235, 235, 235, 255)] * 3]
    return {
        "skin/slider_blue_brush.png": png(1, 8, strip(blue, 1)),
        "skin/slider_grey_brush.png": png(1, 8, strip(greyc, 1)),
        "skin/slider_left_brush.png": png(2, 8, left),
        "skin/slider_right_brush.png": png(2, 8, right),
        "skin/slider_brush.png": png(3, 8, handle),
    }


def cursors():
    out = {}
    arrow = ('<path d="M3 12 L8 7 V10.5 H16 V7 L21 12 L16 17 V13.5 H8 V17 Z" fill="#ffffff" stroke="#000000" '
             'stroke-width="1"/>')
    out["split_hor_cursor.svg"] = svg(24, 24, arrow + '<path d="M12 3 V21" stroke="#000000" stroke-width="1"/>')
    out["split_ver_cursor.svg"] = svg(24, 24, '<g transform="rotate(90 12 12)">%s</g>' % arrow
                                      + '<path d="M3 12 H21" stroke="#000000" stroke-width="1"/>')
    # hot spot (18, 6): the tip of the pointer; a small two-way arrow below it says "drag sideways"
    out["slider_cursor.svg"] = svg(24, 24,
        '<path d="M18 6 L23 11 H20 V14 H16 V11 H13 Z" fill="#ffffff" stroke="#000000" stroke-width="1"/>'
        '<path d="M2 18 L6 14.5 V16.5 H13 V14.5 L17 18 L13 21.5 V19.5 H6 V21.5 Z" fill="#ffffff" '
        'stroke="#000000" stroke-width="1"/>')
    return out


STYLES = ["OrvexStyle", "DarkStyle", "MidStyle", "ModernStyle", "ModernGray", "ModernDarkShadow",
          "ModernLightShadow", "ModernMidShadow"]


# The folders a style reads after its own, nearest first.
RELATED = {
    "ModernDarkShadow": ["ModernGray", "DarkStyle", "MidStyle", "OrvexStyle"],
    "ModernMidShadow": ["ModernGray", "DarkStyle", "MidStyle", "OrvexStyle"],
    "ModernLightShadow": ["ModernStyle", "OrvexStyle"],
    "ModernGray": ["DarkStyle", "MidStyle", "OrvexStyle"],
    "MidStyle": ["DarkStyle", "OrvexStyle"],
    "OrvexStyle": [],
    "DarkStyle": ["OrvexStyle"],
    "ModernStyle": ["OrvexStyle"],
}


def shared_copies(files):
    """The style SVGs a style finds byte for byte in the related folder it would read instead.

    A copy goes only when every style still resolves every name to the bytes of its own picture;
    the folders fewer styles read on from are thinned first.
    """
    by_name = {}
    for rel in files:
        parts = rel.split("/", 2)
        if parts[0] == "Styles" and rel.endswith(".svg"):
            by_name.setdefault(parts[2], {})[parts[1]] = files[rel]
    order = sorted(STYLES, key=lambda s: sum(s in chain for chain in RELATED.values()))
    dropped = set()
    for name, copies in sorted(by_name.items()):
        present = dict(copies)

        def resolve(style):
            for folder in [style] + RELATED[style]:
                if folder in present:
                    return present[folder]
            return None

        for style in order:
            if style not in present:
                continue
            data = present.pop(style)
            if all(resolve(s) == copies.get(s) for s in copies):
                dropped.add("Styles/%s/%s" % (style, name))
            else:
                present[style] = data
    return dropped


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=HERE, help="the folder to write into (default: this one)")
    out = os.path.abspath(parser.parse_args().out)
    files = {}

    def put(rel, data):
        files[rel] = data.encode() if isinstance(data, str) else data

    for style in STYLES:
        base = "Styles/%s/" % style
        for name, text in palettes(style).items():
            put(base + name, text)
        sc = scheme(style)
        for kind in ("normal", "checked", "partial"):
            for st in STATES:
                put(base + "skin/checkbox-%s%s.svg" % (kind, st), checkbox(sc, kind, st))
        for kind in ("normal", "checked"):
            for st in STATES:
                put(base + "skin/radiobutton-%s%s.svg" % (kind, st), radiobutton(sc, kind, st))
        for kind in ("minw", "maxw", "restoresize", "closew"):
            for st in STATES:
                put(base + "skin/top-icon-%s-normal%s.svg" % (kind, st), caption_button(sc, kind, st))
        put(base + "skin/toolbar-handle.png", handle_png())
        grip = sc["fg_disabled"]
        put(base + "skin/win/statusbar-resizeico.png", grip_png(grip))
        put(base + "skin/win/statusbar-resizeico-hover.png", grip_png(sc["fg"]))
        put(base + "skin/win/statusbar-resizeico-clicked.png", grip_png(sc["accent"]))
        put(base + "skin/win/statusbar-resizeico-disabled.png", grip_png(sc["frame"]))
        for folder in ("components", "topbar"):
            put(base + folder + "/arrow_down-normal.svg", arrow_down(sc["fg"]))
            put(base + folder + "/arrow_down-checked.svg", arrow_down(sc["accent"]))
            put(base + folder + "/arrow_down-disabled.svg", arrow_down(sc["fg_disabled"]))
        icons = {
            "components/add": "add", "components/delete": "delete", "components/load": "load",
            "components/save": "save", "components/cancel": "cancel", "tools/eyedropper": "eyedropper",
            "DocumentFilters/black-eyedropper": "black-eyedropper",
            "DocumentFilters/gray-eyedropper": "gray-eyedropper",
            "DocumentFilters/white-eyedropper": "white-eyedropper", "Docking/menu_c": "menu_c",
            "DocumentFilters/point-eyedropper": "point-eyedropper",
            "Docking/expander": "expander", "skin/menuFO": "menuFO",
            "png/expand_to_left": "expand_to_left", "png/expand_to_right": "expand_to_right",
            "png/expand_to_top": "expand_to_top", "png/expand_to_bottom": "expand_to_bottom",
            "std/to_parent": "to_parent", "std/new_folder": "new_folder", "std/view_detail": "view_detail",
            "std/view_thumb": "view_thumb", "std/view_list": "view_list", "std/arrow_back": "arrow_back",
            "std/arrow_forward": "arrow_forward", "std/settings": "settings",
            "components/checkpoint": "checkpoint", "other/guide_x": "guide_x", "other/guide_y": "guide_y",
            "other/guide_a": "guide_a",
        }
        icons.update({"png/arrow_%d" % i: "arrow_%d" % i for i in range(1, 10)})
        icons.update({"adjustment/" + k: k for k in ADJUSTMENTS})
        for name, kind in icons.items():
            put(base + name + "-normal.svg", glyph_icon(kind, sc["fg"]))
            put(base + name + "-normal-hovered.svg", glyph_icon(kind, sc["fg_hover"]))
            put(base + name + "-normal-clicked.svg", glyph_icon(kind, sc["fg_clicked"]))
            put(base + name + "-normal-disabled.svg", glyph_icon(kind, sc["fg_disabled"]))
        # checked: the page turned to landscape
        rel = base + "components/Print/print_portrait"
        put(rel + "-normal.svg", print_orientation(sc["fg"], False))
        put(rel + "-normal-disabled.svg", print_orientation(sc["fg_disabled"], False))
        put(rel + "-checked.svg", print_orientation(sc["fg"], True))
        put(rel + "-checked-disabled.svg", print_orientation(sc["fg_disabled"], True))
        for name in FILTER_ICONS:
            rel = base + "DocumentFilters/" + name
            put(rel + "-normal.svg", filter_icon(name, sc["fg"]))
            put(rel + "-normal-hovered.svg", filter_icon(name, sc["fg_hover"]))
            put(rel + "-normal-clicked.svg", filter_icon(name, sc["fg_clicked"]))
            put(rel + "-normal-disabled.svg", filter_icon(name, sc["fg_disabled"]))
            put(rel + "-checked.svg", filter_icon(name, sc["accent"]))
        for name in TOOL_ICONS:
            put(base + name + "-normal.svg", tool_icon(name, sc["fg"]))
            put(base + name + "-normal-hovered.svg", tool_icon(name, sc["fg_hover"]))
            put(base + name + "-normal-clicked.svg", tool_icon(name, sc["fg_clicked"]))
            put(base + name + "-normal-disabled.svg", tool_icon(name, sc["fg_disabled"]))
            put(base + name + "-checked.svg", tool_icon(name, sc["accent"], True))
        for kind in ("MessageBoxInformation", "MessageBoxWarning", "MessageBoxCritical", "MessageBoxQuestion"):
            put(base + "std/%s-normal.svg" % kind, message_icon(kind))
        if style == "OrvexStyle":
            put(base + "skin/toolbar-handle-simple.png", handle_simple_png())
    grey_ = STANDARD["OrvexStyle"]["WindowText"][2]
    put("filter/pentimore-normal.svg", tool_icon("tools/smart_brush", (0, 116, 214)))
    put("filter/pentimore-normal-disabled.svg", tool_icon("tools/smart_brush", grey_))
    for name, data in old_style_pngs().items():
        put("OldStyle/" + name, data)
    for name, data in cursors().items():
        put("cursors/" + name, data)
    dropped = shared_copies(files)
    for rel in dropped:
        del files[rel]

    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">', "<qresource prefix=\"/\">"]
    for rel in sorted(files):
        lines.append("  <file>%s</file>" % rel)
    lines += ["</qresource>", "</RCC>"]
    put("orvex_styles.qrc", "\n".join(lines) + "\n")
    for rel, data in files.items():
        write(os.path.join(out, rel), data, "wb")
    remove_stale(out, files)
    print("%d files, %d shared copies left out" % (len(files), len(dropped)))


def remove_stale(out, files):
    """Removes what this script wrote before but writes no longer (the style folders are all ours)."""
    for top in ("Styles", "OldStyle", "cursors", "filter"):
        for folder, dirs, names in os.walk(os.path.join(out, top), topdown=False):
            for name in names:
                rel = os.path.relpath(os.path.join(folder, name), out).replace(os.sep, "/")
                if rel not in files:
                    os.remove(os.path.join(folder, name))
            if not os.listdir(folder):
                os.rmdir(folder)


if __name__ == "__main__":
    main()
