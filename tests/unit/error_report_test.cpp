// The OpenGL error report's name lookup: every code finds the row with its own name.
#include "error_report.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorNames, EveryCodeFindsItsOwnName) {
    struct {
        GLenum code;
        const char* name;
    } const codes[] = {
        {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
        {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
        {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
        {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
        {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},
        {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
        {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {GL_CONTEXT_LOST, "GL_CONTEXT_LOST"},
        {0x04FF, "Unknown OpenGL error"},             // just below the named codes,
        {0x0508, "Unknown OpenGL error"},             // just above them,
        {GL_TABLE_TOO_LARGE, "Unknown OpenGL error"}, // a real error, not in the table,
        {0xFFFFFFFF, "Unknown OpenGL error"},
    };
    for (const auto& c : codes)
        EXPECT_STREQ(gl_error_names[gl_error_row(c.code)], c.name) << std::hex << c.code;
}

} // namespace
