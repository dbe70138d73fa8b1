#!/usr/bin/python3
"""Tiny ONNX models for the neural-network tests, and the numpy reference of the inpainting run.

  nn_models.py models DIR        writes the models below into DIR (plain ONNX files)
  nn_models.py inpaint-ref IMAGE MASK OUT W H
                                 IMAGE: W*H*3 float32 (r, g, b per pixel, 0..1); MASK: W*H bytes;
                                 OUT: the image rebuilt as the inpainting run must give it, when the
                                 work area is the whole image and W = H = 512 (no resizing)
  nn_models.py half IN OUT       IN: float32 values; OUT: their binary16 patterns (uint16) by numpy,
                                 then the binary32 values of all 65536 binary16 patterns by numpy
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]


def const(name, values):
    return numpy_helper.from_array(np.asarray(values, dtype=np.float32), name)


def ints(name, values):
    return numpy_helper.from_array(np.asarray(values, dtype=np.int64), name)


def save(graph, path):
    model = helper.make_model(graph, producer_name="nn-tests", opset_imports=OPSET)
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, path)


def inpaint_graph(name="Inpaint", side=512, in_name="image", out_op="Tanh", extra_input=False):
    """(1, side, side, 4) flag+rgb -> (1, side, side, 3): tanh(0.9 * rgb + 0.4 * flag - 0.1 * flag * rgb)."""
    x = helper.make_tensor_value_info(in_name, TensorProto.FLOAT, [1, side, side, 4])
    y = helper.make_tensor_value_info("result", TensorProto.FLOAT, [1, side, side, 3])
    nodes = [
        helper.make_node("Slice", [in_name, "f0", "f1", "ax"], ["flag"]),
        helper.make_node("Slice", [in_name, "c0", "c1", "ax"], ["rgb"]),
        helper.make_node("Mul", ["rgb", "k09"], ["a"]),
        helper.make_node("Mul", ["flag", "k04"], ["b"]),
        helper.make_node("Mul", ["flag", "rgb"], ["fr"]),
        helper.make_node("Mul", ["fr", "km01"], ["c"]),
        helper.make_node("Add", ["a", "b"], ["ab"]),
        helper.make_node("Add", ["ab", "c"], ["s"]),
    ]
    if out_op == "Log":  # log of a negative sum: NaN wherever the sum is below 0
        nodes.append(helper.make_node("Sub", ["s", "k1"], ["neg"]))
        nodes.append(helper.make_node("Log", ["neg"], ["result"]))
    elif out_op == "Half":  # the right shape in binary16
        nodes.append(helper.make_node("Tanh", ["s"], ["t"]))
        nodes.append(helper.make_node("Cast", ["t"], ["result"], to=TensorProto.FLOAT16))
        y = helper.make_tensor_value_info("result", TensorProto.FLOAT16, [1, side, side, 3])
    elif out_op == "Wide":  # a fourth channel: the flag behind the colours
        nodes.append(helper.make_node("Tanh", ["s"], ["t"]))
        nodes.append(helper.make_node("Concat", ["t", "flag"], ["result"], axis=3))
        y = helper.make_tensor_value_info("result", TensorProto.FLOAT, [1, side, side, 4])
    elif out_op == "Planar":  # the right size, channel after channel
        nodes.append(helper.make_node("Tanh", ["s"], ["t"]))
        nodes.append(helper.make_node("Transpose", ["t"], ["result"], perm=[0, 3, 1, 2]))
        y = helper.make_tensor_value_info("result", TensorProto.FLOAT, [1, 3, side, side])
    elif out_op == "Rank6":  # the right elements under six dimensions
        nodes.append(helper.make_node("Tanh", ["s"], ["t"]))
        nodes.append(helper.make_node("Reshape", ["t", "six"], ["result"]))
        y = helper.make_tensor_value_info("result", TensorProto.FLOAT, [1, 1, 1, side, side, 3])
    else:
        nodes.append(helper.make_node("Tanh", ["s"], ["result"]))
    inits = [ints("f0", [0]), ints("f1", [1]), ints("c0", [1]), ints("c1", [4]), ints("ax", [3]),
             const("k09", 0.9), const("k04", 0.4), const("km01", -0.1), const("k1", 1.0),
             ints("six", [1, 1, 1, side, side, 3])]
    inputs = [x]
    if extra_input:
        inputs.append(helper.make_tensor_value_info("mask", TensorProto.FLOAT, [1, side, side, 1]))
    return helper.make_graph(nodes, name, inputs, [y], inits)


def upscaler_graph(factor=2, nan=False, planar=False, inf=False):
    """(1, h, w, 3) -> (1, h*f, w*f, 3): each pixel repeated f x f times, as 0.25 + 0.5 * x * x.

    With nan, log(0.25 + 0.5 * x * x - 1) instead: NaN everywhere; with inf, that value divided
    by 0: infinity everywhere. With planar, the answer is (1, 3, h*f, w*f)."""
    x = helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, "height", "width", 3])
    y = helper.make_tensor_value_info("result", TensorProto.FLOAT, [1, "h2", "w2", 3] if not planar else [1, 3, "h2", "w2"])
    nodes = [
        helper.make_node("Mul", ["image", "image"], ["sq"]),
        helper.make_node("Mul", ["sq", "k05"], ["half"]),
        helper.make_node("Add", ["half", "k025"], ["v"] if not (nan or inf) else ["p"]),
    ]
    if inf:
        nodes.append(helper.make_node("Div", ["p", "k0"], ["v"]))
    if nan:
        nodes.append(helper.make_node("Sub", ["p", "k1"], ["neg"]))
        nodes.append(helper.make_node("Log", ["neg"], ["v"]))
    nodes.append(helper.make_node("Resize", ["v", "", "scales"], ["big" if planar else "result"], mode="nearest"))
    if planar:
        nodes.append(helper.make_node("Transpose", ["big"], ["result"], perm=[0, 3, 1, 2]))
    inits = [const("k05", 0.5), const("k025", 0.25), const("k1", 1.0), const("k0", 0.0),
             const("scales", [1, factor, factor, 1])]
    return helper.make_graph(nodes, "Upscale", [x], [y], inits)


def answerless_graph():
    """(1, h, w, 3) in, no output at all: the runtime takes such a model and runs it."""
    x = helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, "height", "width", 3])
    return helper.make_graph([helper.make_node("Identity", ["image"], ["unused"])], "NoAnswer", [x], [])


def conv_graph(side=512, width=32):
    """An inpainting-shaped network with the cost of a small real one: three 3 x 3 convolutions."""
    rng = np.random.default_rng(5)
    x = helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, side, side, 4])
    y = helper.make_tensor_value_info("result", TensorProto.FLOAT, [1, side, side, 3])
    nodes = [
        helper.make_node("Transpose", ["image"], ["nchw"], perm=[0, 3, 1, 2]),
        helper.make_node("Conv", ["nchw", "w1"], ["c1"], pads=[1, 1, 1, 1]),
        helper.make_node("Relu", ["c1"], ["r1"]),
        helper.make_node("Conv", ["r1", "w2"], ["c2"], pads=[1, 1, 1, 1]),
        helper.make_node("Relu", ["c2"], ["r2"]),
        helper.make_node("Conv", ["r2", "w3"], ["c3"], pads=[1, 1, 1, 1]),
        helper.make_node("Transpose", ["c3"], ["nhwc"], perm=[0, 2, 3, 1]),
        helper.make_node("Tanh", ["nhwc"], ["result"]),
    ]
    inits = [const("w1", rng.normal(0, 0.2, (width, 4, 3, 3))), const("w2", rng.normal(0, 0.05, (width, width, 3, 3))),
             const("w3", rng.normal(0, 0.05, (3, width, 3, 3)))]
    return helper.make_graph(nodes, "InpaintConv", [x], [y], inits)


def write_models(folder):
    save(conv_graph(), f"{folder}/Inpaint_conv.onnx")
    save(inpaint_graph(), f"{folder}/Inpaint.onnx")
    save(inpaint_graph(side=256), f"{folder}/Inpaint_small.onnx")
    save(inpaint_graph(extra_input=True), f"{folder}/Inpaint_two.onnx")
    save(inpaint_graph(out_op="Log"), f"{folder}/Inpaint_nan.onnx")
    for op in ("Half", "Wide", "Rank6", "Planar"):
        save(inpaint_graph(out_op=op), f"{folder}/Inpaint_{op.lower()}.onnx")
    save(upscaler_graph(2), f"{folder}/PhotoX2.onnx")
    save(upscaler_graph(4), f"{folder}/PhotoX4.onnx")
    save(upscaler_graph(2, nan=True), f"{folder}/PhotoX2_nan.onnx")
    save(upscaler_graph(2, inf=True), f"{folder}/PhotoX2_inf.onnx")
    save(upscaler_graph(2, planar=True), f"{folder}/PhotoX2_planar.onnx")
    save(answerless_graph(), f"{folder}/PhotoX2_none.onnx")


def inpaint_reference(image_path, mask_path, out_path, w, h):
    image = np.fromfile(image_path, dtype=np.float32).reshape(h, w, 3)
    mask = np.fromfile(mask_path, dtype=np.uint8).reshape(h, w)
    marked = mask != 0
    flag = np.where(marked, np.float32(-0.5), np.float32(0.5))[..., None]
    rgb = np.where(marked[..., None], np.float32(0), np.float32(2) * image - np.float32(1))
    s = (rgb * np.float32(0.9) + flag * np.float32(0.4)) + (flag * rgb) * np.float32(-0.1)
    answer = np.tanh(s).astype(np.float32)
    kept = np.where(flag > 0, rgb, answer)
    result = np.clip(kept * np.float32(0.5) + np.float32(0.5), 0, 1)
    weight = (mask.astype(np.float32) / np.float32(255))[..., None]
    out = image + (result - image) * weight
    out.astype(np.float32).tofile(out_path)


if __name__ == "__main__":
    if sys.argv[1] == "models":
        write_models(sys.argv[2])
    elif sys.argv[1] == "half":
        values = np.fromfile(sys.argv[2], dtype=np.float32)
        every = np.arange(65536, dtype=np.uint32).astype(np.uint16).view(np.float16).astype(np.float32)
        with open(sys.argv[3], "wb") as out:
            out.write(values.astype(np.float16).view(np.uint16).tobytes())
            out.write(every.tobytes())
    elif sys.argv[1] == "inpaint-ref":
        inpaint_reference(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6]))
    else:
        sys.exit("unknown command " + sys.argv[1])
