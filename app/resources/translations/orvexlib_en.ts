<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Adj_HueSaturation</name>
    <message>
        <source>HueColorize</source>
        <translation>Hue</translation>
    </message>
    <message>
        <source>LighnessColorize</source>
        <translation>Lightness</translation>
    </message>
    <message>
        <source>Lighness</source>
        <translation>Lightness</translation>
    </message>
    <message>
        <source>SaturationColorize</source>
        <translation>Saturation</translation>
    </message>
</context>
<context>
    <name>Adjustments</name>
    <message>
        <source>ColorBalance</source>
        <translation>Color Balance</translation>
    </message>
    <message>
        <source>GradientMapNoise</source>
        <translation>Noise Gradient Map</translation>
    </message>
    <message>
        <source>GradientMapSolid</source>
        <translation>Gradient Map</translation>
    </message>
    <message>
        <source>HueSaturation</source>
        <translation>Hue/Saturation</translation>
    </message>
    <message>
        <source>PhotoFilter</source>
        <translation>Photo Filter</translation>
    </message>
    <message>
        <source>SelectiveColor</source>
        <translation>Selective Color</translation>
    </message>
</context>
<context>
    <name>Brushes</name>
    <message>
        <source>All_HINT_Angle</source>
        <translation>Rotation of the tip</translation>
    </message>
    <message>
        <source>All_HINT_Aspect</source>
        <translation>Ratio of the tip's height to its width</translation>
    </message>
    <message>
        <source>All_HINT_Ellipse</source>
        <translation>An elliptical tip; off for a rectangular one</translation>
    </message>
    <message>
        <source>CloneStamp_HINT_Opacity</source>
        <translation>Opacity of the copied pixels</translation>
    </message>
    <message>
        <source>CloneStamp_HINT_Scaling</source>
        <translation>Scale of the copied pixels</translation>
    </message>
    <message>
        <source>HistoryBrush_HINT_Strength</source>
        <translation>How strongly the original is painted back</translation>
    </message>
</context>
<context>
    <name>ColorBalance</name>
    <message>
        <source>Preserve Luminocity</source>
        <translation>Preserve Luminosity</translation>
    </message>
</context>
<context>
    <name>ColorComponentClass</name>
    <message>
        <source>ColorComponent_Sliders_HINT</source>
        <translation>Set the colour with the sliders</translation>
    </message>
</context>
<context>
    <name>CropEditor</name>
    <message>
        <source>ComponentCurrentColor_HINT</source>
        <translation>Choose the colour</translation>
    </message>
</context>
<context>
    <name>DocumentFilters</name>
    <message>
        <source>Pentimore_HINT</source>
        <translation>Remove unwanted objects, spots and wires from the photo</translation>
    </message>
</context>
<context>
    <name>DocumentTools</name>
    <message>
        <source>CloneStamp_HINT</source>
        <translation>Paint with pixels copied from another place</translation>
    </message>
    <message>
        <source>CropTool_HINT</source>
        <translation>Crop the image</translation>
    </message>
    <message>
        <source>HandTool_HINT</source>
        <translation>Move the view</translation>
    </message>
    <message>
        <source>HistoryBrush_HINT</source>
        <translation>Paint the original image back</translation>
    </message>
    <message>
        <source>MorvaneBrush_HINT</source>
        <translation>Paint with copied texture that blends into its surroundings</translation>
    </message>
    <message>
        <source>ZoomTool_HINT</source>
        <translation>Zoom in and out</translation>
    </message>
    <message>
        <source>btnEraserTool_HINT</source>
        <translation>Erase marks</translation>
    </message>
    <message>
        <source>btnExclusionTool_HINT</source>
        <translation>Paint over the areas that must stay as they are</translation>
    </message>
    <message>
        <source>btnLinearRetouch_HINT</source>
        <translation>Remove wires and lines: draw along them</translation>
    </message>
    <message>
        <source>btnLocalRun_HINT</source>
        <translation>Click a marked object to remove only that one</translation>
    </message>
    <message>
        <source>btnMagicWand_HINT</source>
        <translation>Select an area of similar colour</translation>
    </message>
    <message>
        <source>btnPatchTool_HINT</source>
        <translation>Cover an area with a patch taken from another place</translation>
    </message>
    <message>
        <source>btnSelectionBrush_HINT</source>
        <translation>Paint over the objects to remove</translation>
    </message>
    <message>
        <source>btnSelectionBucket_HINT</source>
        <translation>Fill a closed outline with the selection</translation>
    </message>
    <message>
        <source>btnSpotRemover_HINT</source>
        <translation>Click a spot to remove it</translation>
    </message>
</context>
<context>
    <name>EmbossEffect</name>
    <message>
        <source>BaseEmboss</source>
        <translation>Emboss</translation>
    </message>
</context>
<context>
    <name>Fill</name>
    <message>
        <source>Content Expand_HINT</source>
        <translation>Grow the filled area beyond the marks</translation>
    </message>
    <message>
        <source>Scale method_HINT</source>
        <translation>How the image is scaled for the neural fill</translation>
    </message>
</context>
<context>
    <name>Navigator</name>
    <message>
        <source>NAVIGATOR_HINT</source>
        <translation>The whole image: drag the frame to move the view</translation>
    </message>
</context>
<context>
    <name>PhotoFilter</name>
    <message>
        <source>Preserve Luminocity</source>
        <translation>Preserve Luminosity</translation>
    </message>
    <message>
        <source>Warming Filter(81)</source>
        <translation>Warming Filter (81)</translation>
    </message>
    <message>
        <source>outlineForeground_HINT</source>
        <translation>Choose the colour of the filter</translation>
    </message>
</context>
<context>
    <name>Pentimore</name>
    <message>
        <source>Can not find a suitable patch, the boundary is blocked by a forbidden stroke</source>
        <translation>No clean area to take a patch from: the marked area lies too close to the image's edges or is surrounded by exclusion marks. Mark a smaller area, or lower the Sample Size.</translation>
    </message>
    <message>
        <source>Can not heal the spot without keeping part of the defect</source>
        <translation>The spot could not be healed cleanly: it is larger than the tool, or the area around it holds more of the same marks. Choose a Tool Size a little larger than the spot, or remove the marks around it first.</translation>
    </message>
    <message>
        <source>Mask Bluring</source>
        <translation>Mask Blurring</translation>
    </message>
    <message>
        <source>Mask Bluring_HINT</source>
        <translation>Soften the edge of the filled area</translation>
    </message>
    <message>
        <source>StrokeOpacity_HINT</source>
        <translation>Opacity of the marks drawn over the image</translation>
    </message>
    <message>
        <source>btnDefaults_HINT</source>
        <translation>Set these parameters back to their defaults</translation>
    </message>
    <message>
        <source>comboStyleMode_HINT</source>
        <translation>How the removed areas are filled</translation>
    </message>
    <message>
        <source>filterFastProcessing_HINT</source>
        <translation>Faster processing at a slightly lower quality</translation>
    </message>
    <message>
        <source>filterSampleNumber_HINT</source>
        <translation>Number of texture samples</translation>
    </message>
    <message>
        <source>filterSampleSize_HINT</source>
        <translation>Size of the texture samples</translation>
    </message>
    <message>
        <source>filterSearchRadius_HINT</source>
        <translation>How far from the area to look for samples</translation>
    </message>
    <message>
        <source>filterSmoothing_HINT</source>
        <translation>Smooth the filled area</translation>
    </message>
    <message>
        <source>oldCompareRadius_HINT</source>
        <translation>Size of the neighbourhood compared when looking for texture</translation>
    </message>
    <message>
        <source>oldSearchRadius_HINT</source>
        <translation>How far from the area to look for texture</translation>
    </message>
    <message>
        <source>oldVariance_HINT</source>
        <translation>How much the texture may vary</translation>
    </message>
    <message>
        <source>toolAligned_HINT</source>
        <translation>Keep the source moving with the brush</translation>
    </message>
    <message>
        <source>toolAlongGradient_HINT</source>
        <translation>Follow the colour gradient along the line</translation>
    </message>
    <message>
        <source>toolAlongRadius_HINT</source>
        <translation>How far from the line to look for texture</translation>
    </message>
    <message>
        <source>toolAlongZone_HINT</source>
        <translation>Width of the band around the line that is repaired</translation>
    </message>
    <message>
        <source>toolFlipHoriz_HINT</source>
        <translation>Mirror the source left to right</translation>
    </message>
    <message>
        <source>toolFlipVert_HINT</source>
        <translation>Mirror the source top to bottom</translation>
    </message>
    <message>
        <source>toolKeepExclusion_HINT</source>
        <translation>Leave the excluded areas as they are</translation>
    </message>
    <message>
        <source>toolKeepSelection_HINT</source>
        <translation>Leave the selected areas as they are</translation>
    </message>
    <message>
        <source>toolPatchSize_HINT</source>
        <translation>Size of the patch</translation>
    </message>
    <message>
        <source>toolPenHardness_HINT</source>
        <translation>Hardness of the brush edge</translation>
    </message>
    <message>
        <source>toolPenSize_HINT</source>
        <translation>Size of the tool in pixels</translation>
    </message>
    <message>
        <source>toolWandContiguous_HINT</source>
        <translation>Select only connected pixels of similar colour</translation>
    </message>
    <message>
        <source>toolWandExpansion_HINT</source>
        <translation>Grow the selected area by this many pixels</translation>
    </message>
    <message>
        <source>toolWandSubtract_HINT</source>
        <translation>Take the area out of the selection</translation>
    </message>
    <message>
        <source>toolWandTolerance_HINT</source>
        <translation>How different a colour may be and still be selected</translation>
    </message>
</context>
<context>
    <name>PentimoreTools</name>
    <message>
        <source>CloneStamp_HINT</source>
        <translation>Paint with pixels copied from another place</translation>
    </message>
    <message>
        <source>CropTool_HINT</source>
        <translation>Crop the image</translation>
    </message>
    <message>
        <source>HandTool_HINT</source>
        <translation>Move the view</translation>
    </message>
    <message>
        <source>HistoryBrush_HINT</source>
        <translation>Paint the original image back</translation>
    </message>
    <message>
        <source>MorvaneBrush_HINT</source>
        <translation>Paint with copied texture that blends into its surroundings</translation>
    </message>
    <message>
        <source>ZoomTool_HINT</source>
        <translation>Zoom in and out</translation>
    </message>
    <message>
        <source>btnEraserTool_HINT</source>
        <translation>Erase marks</translation>
    </message>
    <message>
        <source>btnExclusionTool_HINT</source>
        <translation>Paint over the areas that must stay as they are</translation>
    </message>
    <message>
        <source>btnLinearRetouch_HINT</source>
        <translation>Remove wires and lines: draw along them</translation>
    </message>
    <message>
        <source>btnLocalRun_HINT</source>
        <translation>Click a marked object to remove only that one</translation>
    </message>
    <message>
        <source>btnMagicWand_HINT</source>
        <translation>Select an area of similar colour</translation>
    </message>
    <message>
        <source>btnPatchTool_HINT</source>
        <translation>Cover an area with a patch taken from another place</translation>
    </message>
    <message>
        <source>btnSelectionBrush_HINT</source>
        <translation>Paint over the objects to remove</translation>
    </message>
    <message>
        <source>btnSelectionBucket_HINT</source>
        <translation>Fill a closed outline with the selection</translation>
    </message>
    <message>
        <source>btnSpotRemover_HINT</source>
        <translation>Click a spot to remove it</translation>
    </message>
</context>
<context>
    <name>PentimoreUIClass</name>
    <message>
        <source>comboStyleMode_HINT</source>
        <translation>How the removed areas are filled</translation>
    </message>
</context>
<context>
    <name>SelectiveColorUIClass</name>
    <message>
        <source>Yallow</source>
        <translation>Yellow</translation>
    </message>
</context>
<context>
    <name>ShapesFS_UIClass</name>
    <message>
        <source>ShapesFS_UIClass</source>
        <translation>Shape Style</translation>
    </message>
</context>
<context>
    <name>ShapesFillUIClass</name>
    <message>
        <source>ComponentCurrentColor_HINT</source>
        <translation>Choose the colour</translation>
    </message>
    <message>
        <source>MotionAngle_HINT</source>
        <translation>Angle of the gradient</translation>
    </message>
</context>
<context>
    <name>WorkSpace</name>
    <message>
        <source>ClearGuidelines_HINT</source>
        <translation>Delete all guidelines</translation>
    </message>
    <message>
        <source>GuidelineDelete_HINT</source>
        <translation>Delete this guideline</translation>
    </message>
    <message>
        <source>GuidelinesDlg_HINT</source>
        <translation>Place guidelines at exact positions</translation>
    </message>
    <message>
        <source>LockGuidelines_HINT</source>
        <translation>Lock the guidelines so they cannot be moved</translation>
    </message>
</context>
</TS>
