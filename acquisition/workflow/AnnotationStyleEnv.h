#pragma once
// The program's default annotation style: the annotation whose font, colours
// and orientation the text bar edits and every new annotation copies. The
// application installs the one it keeps in "CommentFnt"; until then (and in
// tests) a style of this library answers.
class CCommentaire;

namespace oz::annotation {

CCommentaire& DefaultStyle();
// Installs the program's style (null: back to the library's own).
void SetDefaultStyle(CCommentaire* style);

} // namespace oz::annotation
