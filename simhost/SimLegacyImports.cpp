// What plugin binaries built for X-Plane 11 on Linux import besides the XPLM functions, so that they load:
// the "_finite" maths entry points that glibc no longer links against, and the few OpenGL and GLU calls
// that such plugins make inside their draw callbacks. The stand-in renders nothing, so the OpenGL calls do
// nothing visible; the program's own definitions come before those of libGL, which a plugin lists as a
// dependency, so no OpenGL driver is ever called.
#if !defined(_WIN32)
#include <cmath>

extern "C" {

float __atan2f_finite(float y, float x) {
    return std::atan2(y, x);
}
float __hypotf_finite(float x, float y) {
    return std::hypot(x, y);
}
double __atan2_finite(double y, double x) {
    return std::atan2(y, x);
}
double __hypot_finite(double x, double y) {
    return std::hypot(x, y);
}
float __acosf_finite(float x) {
    return std::acos(x);
}
float __asinf_finite(float x) {
    return std::asin(x);
}
float __sqrtf_finite(float x) {
    return std::sqrt(x);
}

// ---- OpenGL, as no context would draw it -----------------------------------------------------------------
namespace {
constexpr unsigned kViewport = 0x0BA2;          // GL_VIEWPORT: 4 integers
constexpr unsigned kModelviewMatrix = 0x0BA6;   // GL_MODELVIEW_MATRIX: 16 doubles
constexpr unsigned kProjectionMatrix = 0x0BA7;  // GL_PROJECTION_MATRIX: 16 doubles
constexpr int kScreenWidth = 1920;              // pixels, as XPLMGetScreenSize says
constexpr int kScreenHeight = 1080;
}  // namespace

void glBegin(unsigned) {}
void glEnd() {}
void glColor3f(float, float, float) {}
void glColor3fv(const float*) {}
void glVertex3f(float, float, float) {}
void glVertex3fv(const float*) {}
void glLineWidth(float) {}

// Only the queries whose size is known are answered (identity matrices, the screen's viewport): writing
// any other would risk the caller's buffer.
void glGetDoublev(unsigned intName, double* outValues) {
    if (outValues == nullptr || (intName != kModelviewMatrix && intName != kProjectionMatrix)) {
        return;
    }
    for (int i = 0; i < 16; ++i) {
        outValues[i] = (i % 5 == 0) ? 1.0 : 0.0;
    }
}

void glGetIntegerv(unsigned intName, int* outValues) {
    if (outValues == nullptr || intName != kViewport) {
        return;
    }
    outValues[0] = 0;
    outValues[1] = 0;
    outValues[2] = kScreenWidth;
    outValues[3] = kScreenHeight;
}

// GL_FALSE: nothing is on a screen, so no point projects onto one.
int gluProject(double, double, double, const double*, const double*, const int*, double* outX, double* outY,
               double* outZ) {
    if (outX != nullptr && outY != nullptr && outZ != nullptr) {
        *outX = 0.0;
        *outY = 0.0;
        *outZ = 0.0;
    }
    return 0;
}

}  // extern "C"
#endif
