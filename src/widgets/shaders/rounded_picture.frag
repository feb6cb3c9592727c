#version 440
// The picture's texture as it is, times how much of each pixel lies inside
// the rounded box: the corners are cut from the texture as it is drawn, so
// no offscreen copy of the picture is needed. The edge is smoothed over one
// pixel, as a Rectangle's is.

layout(location = 0) in vec2 texCoord;
layout(location = 1) in vec2 position;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 boxOrigin;
    vec2 boxSize;
    float radius;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    vec2 halfSize = 0.5 * boxSize;
    float r = min(radius, min(halfSize.x, halfSize.y));
    // Signed distance to the rounded box's edge: negative inside.
    vec2 q = abs(position - boxOrigin - halfSize) - (halfSize - vec2(r));
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float coverage = clamp(0.5 - distance, 0.0, 1.0);
    fragColor = texture(source, texCoord) * (coverage * qt_Opacity);
}
