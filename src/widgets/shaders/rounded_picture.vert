#version 440
// A picture drawn with its box's corners rounded off (rounded_picture.frag).

layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 texCoord;
layout(location = 1) out vec2 position;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 boxOrigin; // the box whose corners are rounded, in the item's pixels
    vec2 boxSize;
    float radius;
};

void main() {
    texCoord = qt_MultiTexCoord0;
    position = qt_Vertex.xy;
    gl_Position = qt_Matrix * qt_Vertex;
}
