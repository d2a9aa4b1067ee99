// The session's link to the course text form and file names.
export {
  DEFAULT_FILE_STYLE as DEFAULT_STYLE,
  detectFileStyle as detectStyle,
  parseCourseText,
  serializeCourse,
  type FileStyle,
  type ParseResult,
} from '../../course/text';
export { saveDialogPath, savesInPlace, suggestedName, withCourseExtension } from '../../course/fileNames';
export { newCourse } from '../../course/templates';
export { setNodePositions } from '../../course/positions';
