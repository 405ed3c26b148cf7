// The one mapping from a tool to what its preview and its commit draw, so the
// two can never disagree.
#include "editor/tool.h"

#include "editor/shape_render.h"

ToolKinds kinds_of(Tool tool) {
    switch (tool) {
        case Tool::Pen:
            return {PreviewKind::Pen, ShapeKind::Line};
        case Tool::Marker:
            return {PreviewKind::Marker, ShapeKind::Line};
        case Tool::Line:
            return {PreviewKind::Line, ShapeKind::Line};
        case Tool::Rectangle:
            return {PreviewKind::Rectangle, ShapeKind::Rectangle};
        case Tool::FilledRect:
            return {PreviewKind::FilledRect, ShapeKind::FilledRect};
        case Tool::Arrow:
            return {PreviewKind::Arrow, ShapeKind::Arrow};
        case Tool::Trim:
        case Tool::Mosaic:
        case Tool::Blur:
            return {PreviewKind::Selection, ShapeKind::Line};
        case Tool::Text:
            return {PreviewKind::None, ShapeKind::Line};
    }
    return {PreviewKind::None, ShapeKind::Line};
}
