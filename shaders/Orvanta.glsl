Orvanta test pattern: a nulling pattern for judging a display's gamma.

The left half is the reference: rows of full color and black whose average
light is exactly L (1/4, 1/2, 3/4 from the bottom band up). The right half is a
solid field of full color times E(L), where E is the transfer curve being tried
(L^(1/gamma), or sRGB's when sRGB is on). When the display's own curve is the
one being tried, the two halves look equally bright from a step back.

Everything is integer pixel arithmetic, so the pattern is exact at every size.
Lines outside the blocks, like these, are ignored by the loader.

#beginglsl vertexshader QuadVertex
#version 330 core
// The quad's corners arrive as clip coordinates.
layout(location = 0) in vec2 position;

void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
}
#endglsl

#beginglsl fragmentshader NullingPattern
#version 330 core
#extension GL_ARB_explicit_uniform_location : require

// The program writes the border switch to location 0 without looking it up.
layout(location = 0) uniform int borders;
uniform vec3 fullColor;
uniform float gamma;
uniform vec2 screenDims;
uniform int sRGB;

out vec4 fragColor;

// Linear light L to the value stored in the framebuffer.
float encode(float L)
{
    if (sRGB != 0)
        return L <= 0.0031308 ? 12.92 * L : 1.055 * pow(L, 1.0 / 2.4) - 0.055;
    return pow(L, 1.0 / gamma);
}

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 size = ivec2(screenDims);
    int mid = size.x / 2;
    int q = 4 * (size.y / 16);
    int m = 2 * ((size.y - 2 * q) / 2);

    // Each band: its light level, the row within it, its period and which rows are lit.
    float L;
    int k;
    int period;
    bool lit;
    if (p.y < q) {
        L = 0.25; k = p.y; period = 4; lit = (k % 4) == 0;
    } else if (p.y < q + m) {
        L = 0.50; k = p.y - q; period = 2; lit = (k % 2) == 0;
    } else if (p.y < 2 * q + m) {
        L = 0.75; k = p.y - q - m; period = 4; lit = (k % 4) != 3;
    } else {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0); // the odd row left over
        return;
    }

    // Borders cover whole periods, so each band's lit share stays exactly L.
    bool border = borders != 0 && (p.x == mid - 1 || p.x == mid || k < period);
    vec3 color;
    if (border)
        color = vec3(0.0);
    else if (p.x < mid)
        color = lit ? fullColor : vec3(0.0);
    else
        color = fullColor * encode(L);
    fragColor = vec4(color, 1.0);
}
#endglsl
