// Compiling the registered blocks and linking them into one program.
#include "GlShaderMgr.h"

#include <GL/glew.h>

#include <cstdio>
#include <iostream>
#include <vector>

// Turns the registered blocks into one OpenGL program. CompileAndLinkAll makes one shader per
// record, has check_compile_status confirm it, and hands the collected shaders to
// check_ok_to_link, which attaches and links them. Whether or not that link succeeds, a last pass
// then drops the source texts and shader objects. The array below is indexed by a record's
// TypeIndex, so its order must match ShaderTypeNames: index 1, "fragmentshader", gives
// GL_FRAGMENT_SHADER.
const std::uint32_t GlShaderMgr::ShaderTypeEnums[GlShaderMgr::NumTypeEnums] = {
    GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER};

std::vector<std::uint32_t> GlShaderMgr::LinkedProgramList;

namespace {

// An info log as text. Only the bytes the driver wrote are printed; a log
// length of 0 gives an empty text.
template <typename GetLength, typename GetLog>
std::string read_info_log(GLuint object, GetLength getLength, GetLog getLog) {
    // Stays 0 if the query fails, which then reads as an empty log.
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return std::string();
    std::vector<GLchar> log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    // OpenGL counts the terminating zero in length but not in written: for the log "bad", length
    // is 4 and written 3. A count outside 0 to 3 would be cut back to 3 here, so the text never
    // reaches past the buffer.
    if (written < 0 || written >= length)
        written = length - 1; // the driver's terminating zero ends the text
    return std::string(log.data(), static_cast<std::size_t>(written));
}

// "%s" of a format, written byte for byte even when the text holds a zero byte.
void print_report(const char* before, const std::string& text, const char* after) {
    std::fputs(before, stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputs(after, stderr);
}

} // namespace

// Hands back the same shader name on success, so 0 can stand for failure. glIsShader is false for
// 0, which is what glCreateShader returns when it fails.
std::uint32_t GlShaderMgr::check_compile_status(std::uint32_t shader) {
    if (!glIsShader(shader)) {
        std::fprintf(stderr,
                     "GlShaderMgr compilation: Not a shader! Possibly an allocation error.\n");
        return 0;
    }
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != 0) return shader;
    std::string log = read_info_log(shader, glGetShaderiv, glGetShaderInfoLog);
    print_report("GlShaderMgr compilation::Shader compilation failed!\n", log, "\n");
    return 0;
}

std::uint32_t GlShaderMgr::check_ok_to_link(std::int32_t count, const std::uint32_t* shaders) {
    std::vector<GLint> typesSeen;
    for (std::int32_t i = 0; i < count; ++i) {
        GLint compiled = 0;
        // A name that is no shader leaves compiled at 0, so it shares the report for a failed
        // compilation.
        if (glIsShader(shaders[i])) glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
        if (compiled == 0) {
            std::fprintf(
                stderr,
                "GlShaderMgr::check_ok_to_link: Shader is not valid or did not compile. \n");
            return 0;
        }
        GLint type = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        // With vertex, fragment, vertex, the third pass finds its type already seen and returns
        // before a program object exists.
        for (GLint seen : typesSeen)
            if (seen == type) {
                std::fprintf(stderr, "GlShaderMgr::check_ok_to_link: Cannot link with two shaders "
                                     "of the same type!\n");
                return 0;
            }
        typesSeen.push_back(type);
    }
    typesSeen.clear();
    typesSeen.shrink_to_fit();

    GLuint program = glCreateProgram();
    for (std::int32_t i = 0; i < count; ++i)
        glAttachShader(program, shaders[i]);
    glLinkProgram(program);

    // Also catches a failed glCreateProgram, since 0 is never a program.
    if (!glIsProgram(program)) {
        std::fprintf(stderr,
                     "GlShaderMgr linking: Not a shader program! Possibly an allocation error.\n");
        return 0;
    }
    // glLinkProgram returns nothing; its outcome can only be read from this status.
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        std::string log = read_info_log(program, glGetProgramiv, glGetProgramInfoLog);
        print_report("GlShaderMgr linking: Shader program link failed!\n", log, "\n");
        return 0;
    }
    LinkedProgramList.push_back(program);
    return program;
}

std::uint32_t GlShaderMgr::CompileAndLinkAll() {
    if (ShdrInfoList.empty()) {
        std::cerr << "GlShaderMgr::CompileAndLinkAll: No shaders to compile." << std::endl;
        return 0;
    }

    std::vector<std::uint32_t> compiled;
    for (ShdrInfo& record : ShdrInfoList) {
        if (record.ShaderObject != 0)
            continue; // compiled by an earlier call that did not get to link
        // Must come before the lookup below: index 3 would read past the three entries of
        // ShaderTypeEnums.
        if (record.TypeIndex == CodeBlockType) {
            std::cerr << "GlShaderMgr::CompileAndLinkAll: Cannot compile a code block."
                      << std::endl;
            return 0;
        }
        GLuint shader = glCreateShader(ShaderTypeEnums[record.TypeIndex]);
        // Remembered so the release pass can delete it after linking.
        record.ShaderObject = shader;
        const GLchar* text = record.SourceText.data();
        // With an explicit length OpenGL does not look for a terminating zero, so a zero byte
        // inside the source does not cut it short.
        const GLint length = static_cast<GLint>(record.SourceText.size());
        glShaderSource(shader, 1, &text, &length);
        glCompileShader(shader);
        if (check_compile_status(shader) == 0) {
            print_report("    Above error from compiling ", record.BlockName, ".\n");
            return 0;
        }
        compiled.push_back(shader);
    }

    std::uint32_t program =
        check_ok_to_link(static_cast<std::int32_t>(compiled.size()), compiled.data());

    for (ShdrInfo& record : ShdrInfoList) {
        // Swapping with an empty string gives the memory back, whereas clear() may keep the
        // capacity.
        std::string().swap(record.SourceText);
        if (glIsShader(record.ShaderObject)) {
            // A shader still attached to a program is only marked for deletion; OpenGL frees it
            // once it is detached or the program goes, so the linked program is unaffected.
            glDeleteShader(record.ShaderObject);
            record.ShaderObject = 0;
        }
    }
    return program;
}
