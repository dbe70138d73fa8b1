// A shared library that is not ONNX Runtime: it exports no OrtGetApiBase.
extern "C" __attribute__((visibility("default"))) int notOnnxRuntime()
{
    return 0;
}
