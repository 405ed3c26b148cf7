#include "editor/tool.h"

#include <gtest/gtest.h>

#include "editor/shape_render.h"

// The live preview and the commit read the same mapping, so a tool whose
// preview shows one shape while its commit draws another shows up here.
TEST(ToolKinds, EachToolPreviewsAndCommitsItsOwnShape) {
    struct Case {
        Tool tool;
        PreviewKind preview;
        ShapeKind shape;
    };
    const Case cases[] = {
        {Tool::Pen, PreviewKind::Pen, ShapeKind::Line},
        {Tool::Marker, PreviewKind::Marker, ShapeKind::Line},
        {Tool::Line, PreviewKind::Line, ShapeKind::Line},
        {Tool::Rectangle, PreviewKind::Rectangle, ShapeKind::Rectangle},
        {Tool::FilledRect, PreviewKind::FilledRect, ShapeKind::FilledRect},
        {Tool::Arrow, PreviewKind::Arrow, ShapeKind::Arrow},
        {Tool::Trim, PreviewKind::Selection, ShapeKind::Line},
        {Tool::Mosaic, PreviewKind::Selection, ShapeKind::Line},
        {Tool::Blur, PreviewKind::Selection, ShapeKind::Line},
        {Tool::Text, PreviewKind::None, ShapeKind::Line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        const ToolKinds kinds = kinds_of(c.tool);
        EXPECT_EQ(kinds.preview, c.preview);
        EXPECT_EQ(kinds.shape, c.shape);
    }
    // A value no button carries previews nothing.
    EXPECT_EQ(kinds_of(static_cast<Tool>(0)).preview, PreviewKind::None);
}
