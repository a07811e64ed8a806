/*
 * Takes the boundary out of a Content-Type header and uses it to split a form body into parts.
 * multipart_boundary comes first, since parse_multipart needs its result. Both return an empty
 * result for input they cannot read.
 */
#include "storage/storage_multipart.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(StorageMultipart, ReadsTheFieldsAndTheFileAsTheStorageClientSendsThem) {
  auto boundary = multipart_boundary("multipart/form-data; boundary=----formdata-undici-0123");
  ASSERT_TRUE(boundary);
  // The content is chosen to be awkward: a NUL, and a line break followed by two dashes, which
  // begins like a delimiter but is not one. The explicit length of 15 keeps the NULs.
  std::string file("\x89PNG\r\n\x1a\n\0\r\n--x", 15);
  // A delimiter is two dashes plus the boundary. This boundary starts with four of its own, which
  // makes six.
  std::string body = "------formdata-undici-0123\r\n"
                     "Content-Disposition: form-data; name=\"cacheControl\"\r\n\r\n"
                     "3600\r\n"
                     "------formdata-undici-0123\r\n"
                     "Content-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                     "Content-Type: image/png\r\n\r\n" +
                     file +
                     "\r\n------formdata-undici-0123--\r\n";
  auto parts = parse_multipart(body, *boundary);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "cacheControl");
  EXPECT_EQ((*parts)[0].data, "3600");
  // A missing filename differs from an empty name: this field has no filename, while the file part
  // below has an empty name.
  EXPECT_FALSE((*parts)[0].filename);
  EXPECT_EQ((*parts)[1].name, "");
  EXPECT_EQ((*parts)[1].filename, "blob");
  EXPECT_EQ((*parts)[1].content_type, "image/png");
  // The line break before the closing delimiter belongs to the delimiter and must not be added to
  // the file.
  EXPECT_EQ((*parts)[1].data, file);
}

TEST(StorageMultipart, RefusesBrokenBodiesAndOtherContentTypes) {
  EXPECT_FALSE(multipart_boundary("application/json"));
  EXPECT_FALSE(multipart_boundary("multipart/form-data"));
  // The type and parameter names ignore case, and a semicolon inside quotes does not end the
  // value.
  EXPECT_EQ(multipart_boundary("Multipart/Form-Data; charset=utf-8; boundary=\"a;b\""), "a;b");
  const char* broken[] = {
      "",
      "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nno closing delimiter",
      "--b\r\nContent-Type: text/plain\r\n\r\nno disposition\r\n--b--",
      "--b\r\nContent-Disposition: attachment; name=\"x\"\r\n\r\nv\r\n--b--",
      "--bjunk",
  };
  for (const char* body : broken) EXPECT_FALSE(parse_multipart(body, "b")) << body;
}

}  // namespace
}  // namespace korvane
