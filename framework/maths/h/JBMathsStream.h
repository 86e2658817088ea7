#pragma once
// Stream forms of the maths records: every component goes through the
// stream's WriteFloat / ReadFloat, so the stream's byte-order rule applies.
// Each returns the stream; failures show in the stream's own state.

class cXKOStream;
class cXKIStream;
struct cJBVector2;
struct cJBVector3;
struct cJBVector4;
struct cJBMatrix3;

cXKOStream& WriteVector2(cXKOStream& s, const cJBVector2& v);
cXKOStream& WriteVector3(cXKOStream& s, const cJBVector3& v);
cXKOStream& WriteVector4(cXKOStream& s, const cJBVector4& v);       // x, y, z, w
cXKOStream& WriteVector4Alias(cXKOStream& s, const cJBVector4& v);  // the same
cXKIStream& ReadVector2(cXKIStream& s, cJBVector2& v);
cXKIStream& ReadVector3(cXKIStream& s, cJBVector3& v);
cXKIStream& ReadFloat4(cXKIStream& s, cJBVector4& v);
cXKIStream& ReadVector4(cXKIStream& s, cJBVector4& v);
// Nine elements column by column: (0,0), (1,0), (2,0), (0,1), ...
cXKOStream& WriteMatrix3(cXKOStream& s, const cJBMatrix3& m);
cXKIStream& ReadMatrix3(cXKIStream& s, cJBMatrix3& m);
