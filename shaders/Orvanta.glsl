Orvanta test pattern: a nulling pattern for judging a display's gamma.

The left half is the reference: rows of full color and black whose average
light is exactly L (1/4, 1/2, 3/4 from the bottom band up). The right half is a
solid field of full color times E(L), where E is the transfer curve being tried
(L^(1/gamma), or sRGB's when sRGB is on). When the display's own curve is the
one being tried, the two halves look equally bright from a step back.

Everything is integer pixel arithmetic, so the pattern is exact at every size.
A frame has only three encoded levels, so the vertex stage computes them, and
the band bounds, once for the quad; the fragment stage only picks among them,
with masks where it can. The fragment stage is run for every pixel of the
window on each frame of a drag: it is kept to a few integer operations.
Lines outside the blocks, like these, are ignored by the loader.

#beginglsl vertexshader QuadVertex
#version 330 core
#extension GL_ARB_explicit_uniform_location : require
// The quad's corners arrive as clip coordinates.
layout(location = 0) in vec2 position;

// The program writes the border switch to location 0 without looking it up.
layout(location = 0) uniform int borders;
uniform vec3 fullColor;
uniform float gamma;
uniform vec2 screenDims;
uniform int sRGB;

// The same for every pixel of a frame. Rows are compared as pixel centres,
// y + 0.5, against whole numbers, which is exact.
flat out vec3 solid;        // E(L) of bands 0, 1 and 2
flat out vec3 firstRow;     // of bands 1 and 2 and of the odd row left over
flat out ivec3 litRows;     // bit r set: the band's rows with y % 4 == r are lit
flat out vec3 afterBorder;  // each band's first row below its border; 0 without borders
flat out vec2 middle;       // mid, and half the width of the black middle columns (1 or 0)
// Handed on rather than read as a uniform per pixel: on llvmpipe a uniform
// read in the fragment stage costs more than the whole band selection.
flat out vec3 color;

// Linear light L to the value stored in the framebuffer.
float encode(float L)
{
    if (sRGB != 0)
        return L <= 0.0031308 ? 12.92 * L : 1.055 * pow(L, 1.0 / 2.4) - 0.055;
    return pow(L, 1.0 / gamma);
}

void main()
{
    ivec2 size = ivec2(screenDims);
    int q = 4 * (size.y / 16);
    int m = 2 * ((size.y - 2 * q) / 2);
    firstRow = vec3(q, q + m, 2 * q + m);
    // Band 0 starts at row 0 and band 1 at a multiple of 4, so their lit rows
    // follow y % 4 itself; band 2 starts 2 rows later in the count of 4 when m
    // is not a multiple of 4, and only the last row of each of its periods is dark.
    litRows = ivec3(0x1, 0x5, 0xF & ~(1 << ((3 + q + m) & 3)));
    // Borders cover whole periods, so each band's lit share stays exactly L.
    afterBorder = borders != 0 ? vec3(4, q + 2, q + m + 4) : vec3(0.0);
    middle = vec2(size.x / 2, borders != 0 ? 1.0 : 0.0);
    solid = vec3(encode(0.25), encode(0.50), encode(0.75));
    color = fullColor;
    gl_Position = vec4(position, 0.0, 1.0);
}
#endglsl

#beginglsl fragmentshader NullingPattern
#version 330 core

flat in vec3 solid;
flat in vec3 firstRow;
flat in ivec3 litRows;
flat in vec3 afterBorder;
flat in vec2 middle;
flat in vec3 color;

out vec4 fragColor;

// Every pixel of the window runs this on every frame of a drag: it only picks
// among the values above. x + 0.5 < mid is x < mid, and |x + 0.5 - mid| < 1
// holds for the two middle columns alone.
void main()
{
    vec2 c = gl_FragCoord.xy;
    bool in1 = c.y >= firstRow.x, in2 = c.y >= firstRow.y;
    int lit = in2 ? litRows.z : (in1 ? litRows.y : litRows.x);
    float borderEnd = in2 ? afterBorder.z : (in1 ? afterBorder.y : afterBorder.x);
    float level = c.x < middle.x ? float((lit >> (int(c.y) & 3)) & 1)
                                 : (in2 ? solid.z : (in1 ? solid.y : solid.x));
    bool black = c.y >= firstRow.z || c.y < borderEnd || abs(c.x - middle.x) < middle.y;
    // The color holds only 0 and 1, so the product is exact.
    fragColor = vec4(color * (black ? 0.0 : level), 1.0);
}
#endglsl
