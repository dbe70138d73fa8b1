<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Adj_PostUI</name>
    <message>
        <source>vBrightness_HINT</source>
        <translation>Make the image lighter or darker</translation>
    </message>
    <message>
        <source>vContrast_HINT</source>
        <translation>Raise or lower the contrast</translation>
    </message>
    <message>
        <source>vHue_HINT</source>
        <translation>Shift all hues around the colour wheel</translation>
    </message>
    <message>
        <source>vSaturation_HINT</source>
        <translation>Make the colours stronger or paler</translation>
    </message>
</context>
<context>
    <name>Adj_PostUIClass</name>
    <message>
        <source>vBrightness_HINT</source>
        <translation>Make the image lighter or darker</translation>
    </message>
    <message>
        <source>vContrast_HINT</source>
        <translation>Raise or lower the contrast</translation>
    </message>
    <message>
        <source>vHue_HINT</source>
        <translation>Shift all hues around the colour wheel</translation>
    </message>
    <message>
        <source>vSaturation_HINT</source>
        <translation>Make the colours stronger or paler</translation>
    </message>
</context>
<context>
    <name>Adj_VignetteUI</name>
    <message>
        <source>effectVintageAmount_HINT</source>
        <translation>Strength of the vignette: darker or lighter corners</translation>
    </message>
    <message>
        <source>effectVintageColor_HINT</source>
        <translation>Colour of the vignette</translation>
    </message>
    <message>
        <source>effectVintageFeather_HINT</source>
        <translation>Softness of the vignette edge</translation>
    </message>
    <message>
        <source>effectVintageMidpoint_HINT</source>
        <translation>How far the vignette reaches into the image</translation>
    </message>
    <message>
        <source>effectVintageRoundness_HINT</source>
        <translation>Shape of the vignette, from rectangular to round</translation>
    </message>
    <message>
        <source>effectVintageShift_HINT</source>
        <translation>Move the vignette's centre</translation>
    </message>
</context>
<context>
    <name>Adj_VignetteUIClass</name>
    <message>
        <source>effectVintageAmount_HINT</source>
        <translation>Strength of the vignette: darker or lighter corners</translation>
    </message>
    <message>
        <source>effectVintageColor_HINT</source>
        <translation>Colour of the vignette</translation>
    </message>
    <message>
        <source>effectVintageFeather_HINT</source>
        <translation>Softness of the vignette edge</translation>
    </message>
    <message>
        <source>effectVintageMidpoint_HINT</source>
        <translation>How far the vignette reaches into the image</translation>
    </message>
    <message>
        <source>effectVintageRoundness_HINT</source>
        <translation>Shape of the vignette, from rectangular to round</translation>
    </message>
    <message>
        <source>effectVintageShift_HINT</source>
        <translation>Move the vignette's centre</translation>
    </message>
</context>
<context>
    <name>BatchUIClass</name>
    <message>
        <source>SaveAsOptions_HINT</source>
        <translation>Options of the chosen file format</translation>
    </message>
</context>
<context>
    <name>CommonText</name>
    <message>
        <source>Apply_HINT</source>
        <translation>Apply the result to the image</translation>
    </message>
    <message>
        <source>BTN_BATCH_HINT</source>
        <translation>Process a whole folder of images</translation>
    </message>
    <message>
        <source>BTN_OPTION_HINT</source>
        <translation>Change the preferences</translation>
    </message>
    <message>
        <source>BTN_REDO_HINT</source>
        <translation>Redo the step undone last</translation>
    </message>
    <message>
        <source>BTN_SHARE_HINT</source>
        <translation>Share the result</translation>
    </message>
    <message>
        <source>BTN_UNDO_HINT</source>
        <translation>Undo the last step</translation>
    </message>
    <message>
        <source>Cancel_HINT</source>
        <translation>Discard the result</translation>
    </message>
    <message>
        <source>Help_HINT</source>
        <translation>Open the help</translation>
    </message>
    <message>
        <source>Info_HINT</source>
        <translation>About the program</translation>
    </message>
    <message>
        <source>LoadImage_HINT</source>
        <translation>Open an image file</translation>
    </message>
    <message>
        <source>Print_HINT</source>
        <translation>Print the result</translation>
    </message>
    <message>
        <source>Run_HINT</source>
        <translation>Remove the marked objects</translation>
    </message>
    <message>
        <source>SaveImage_HINT</source>
        <translation>Save the result to a file</translation>
    </message>
</context>
<context>
    <name>NewsButton</name>
    <message>
        <source>Notifications_HINT</source>
        <translation>News and updates</translation>
    </message>
</context>
<context>
    <name>OptionsUIClass</name>
    <message>
        <source>Interfsace Scale</source>
        <translation>Interface Scale</translation>
    </message>
</context>
<context>
    <name>Orvex::DataView::Navigator</name>
    <message>
        <source>NAVIGATOR_HINT</source>
        <translation>The whole image: drag the frame to move the view</translation>
    </message>
</context>
<context>
    <name>PluginUI</name>
    <message>
        <source>startTEXT</source>
        <translation>Open an image with the Open button or drop a file onto the window, mark the objects to remove with the tools, then press Run</translation>
    </message>
</context>
<context>
    <name>PluginUIClass</name>
    <message>
        <source>BTN_STROKELOAD_HINT</source>
        <translation>Load marks from a file</translation>
    </message>
    <message>
        <source>BTN_STROKESAVE_HINT</source>
        <translation>Save the marks to a file</translation>
    </message>
    <message>
        <source>BTN_STROKESHOW_HINT</source>
        <translation>Show or hide the marks</translation>
    </message>
    <message>
        <source>MAINVIEW_HINT</source>
        <translation>Mark the objects to remove with the tools, then press Run</translation>
    </message>
    <message>
        <source>PRINTVIEW_HINT</source>
        <translation>Drag the image to move it on the sheet, a corner of it to scale it, an edge of the printable area to change the margins</translation>
    </message>
    <message>
        <source>btnAdvanced_HINT</source>
        <translation>Advanced mode: every tool and setting</translation>
    </message>
    <message>
        <source>btnExpress_HINT</source>
        <translation>Express mode: the main tools and settings</translation>
    </message>
</context>
<context>
    <name>PrintFilterCore</name>
    <message>
        <source>OutputProfile_HINT</source>
        <translation>The colour profile of the printer and paper: the image is converted into it for printing</translation>
    </message>
</context>
<context>
    <name>PostCorrectionSidePanel</name>
    <message>
        <source>btnReset_HINT</source>
        <translation>Set these values back to their defaults</translation>
    </message>
    <message>
        <source>cbSepia_HINT</source>
        <translation>Tint the image sepia</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <translation>LTR</translation>
    </message>
</context>
<context>
    <name>pentimoreCombinedUI</name>
    <message>
        <source>btnReset_HINT</source>
        <translation>Set these values back to their defaults</translation>
    </message>
    <message>
        <source>cbSepia_HINT</source>
        <translation>Tint the image sepia</translation>
    </message>
</context>
</TS>
