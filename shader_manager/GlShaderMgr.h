// GlShaderMgr: reads a shader source file made of named, typed code blocks,
// compiles the blocks and links them into one OpenGL program.
//
// A class of static members only, never instantiated. Every fault is reported
// on standard error where it is found and turns the result to false or 0;
// nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The record of one code block.
struct ShdrInfo {
    std::int32_t TypeIndex = 0;     // position of the type name in ShaderTypeNames, 0 to 3
    std::string BlockName;          // exactly as written on the header line
    std::string SourceText;         // the block's lines, each followed by one line feed
    std::uint32_t ShaderObject = 0; // the shader compiled from this block, or 0
};

class GlShaderMgr {
  public:
    GlShaderMgr() = delete;

    // Block type names (lower case) and their OpenGL shader types, by type index.
    // "codeblock" (index 3) has no shader type.
    static constexpr int NumTypeNames = 4;
    static constexpr int NumTypeEnums = 3;
    static constexpr int CodeBlockType = 3;
    static const char* const ShaderTypeNames[NumTypeNames];
    static const std::uint32_t ShaderTypeEnums[NumTypeEnums];

    // The registry, in file order. Records are only ever appended.
    static std::vector<ShdrInfo> ShdrInfoList;
    // Every program that linked successfully, in link order.
    static std::vector<std::uint32_t> LinkedProgramList;

    // Reads the whole file and appends one record per code block. True only when
    // the file was read to its end without a fault and at least one record was added.
    static bool LoadShaderSource(const std::string& fileName);

    // Lowers typeToken in place, checks it and the name, and appends an empty record.
    static bool AllocateShdrInfo(std::string& typeToken, const std::string& blockName);

    // Position of the first record named exactly blockName, or ShdrInfoList.size().
    static std::size_t FindShdrInfoByName(const std::string& blockName);

    // Compiles every record and links them into one program; 0 on any failure.
    // Needs a current OpenGL context with its entry points loaded.
    static std::uint32_t CompileAndLinkAll();

    // Checks count compiled shaders (distinct types), links them; 0 on any failure.
    static std::uint32_t check_ok_to_link(std::int32_t count, const std::uint32_t* shaders);

  private:
    static std::uint32_t check_compile_status(std::uint32_t shader);

    // An open-addressing hash of the block names, so that loading many blocks
    // stays linear. It follows appends lazily and is rebuilt when the registry
    // has been cleared or shrunk.
    struct NameSlot {
        std::uint32_t hash;
        std::uint32_t position; // position + 1; 0 marks an empty slot
    };
    static std::vector<NameSlot> NameIndex;
    static std::size_t IndexedCount;
    static void sync_name_index();
    static void index_name(std::size_t position);
};
