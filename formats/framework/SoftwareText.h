#pragma once
// The text that names this program in written files (the EXIF "Software" value, the PNG
// "Software" text): "ORVEX " and the product name (the application's "ProductName" property when
// an application object exists, else the built-in name), as UTF-8, built once per process.

namespace Orvex {
namespace Document {
namespace FileFormat {

const char* SoftwareText();

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
